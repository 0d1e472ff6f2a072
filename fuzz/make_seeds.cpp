// Writes the seed inputs of the workbook fuzzers: small workbooks of every
// cell kind from the test writers, zip formats as named parts.
#include <filesystem>
#include <fstream>

#include "support/workbook_writers.h"

using namespace quarvel::testing;

namespace {

// The parent folders are made first, since ofstream creates a file but not the folders above it.
void write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Puts each part under a line "--- name" and adds a newline after its bytes, so the part {"a",
// "xy"} becomes the two lines "--- a" and "xy". The bytes go in unescaped.
std::string as_parts(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string out;
  for (const auto& [name, bytes] : parts) out += "--- " + name + "\n" + bytes + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path root = argv[1];
  // Mixes the cell kinds with awkward content: quotes with a comma, a line break inside a string,
  // an error, an empty cell and a small negative number.
  const TestSheet kinds{"Kinds",
                        {{TestCell::str("Point"), TestCell::str("Comment"), TestCell::str("SiO2"), TestCell::str("MgO"),
                          TestCell::str("FeO"), TestCell::str("Total")},
                         {TestCell::num(1), TestCell::str("\"ol\", core"), TestCell::num(40.1), TestCell::num(45.2),
                          TestCell::num(14), TestCell::formula(99.3)},
                         {TestCell::boolean(true), TestCell::error("#DIV/0!"), TestCell::formula_text("x"), {},
                          TestCell::str("line\nbreak"), TestCell::num(-1e-7)}}};
  const std::vector<std::vector<TestSheet>> books = {
      {kinds}, {kinds, TestSheet{"Notes", {{TestCell::str("notes only")}}}}, {analyses_sheet(20, 6)}};
  // Five files per book: book 0 gives xlsx/parts0, xlsx/inline0, xlsb/parts0, ods/parts0 and
  // xls/book0.xls, so the three books give 15.
  for (std::size_t i = 0; i < books.size(); ++i) {
    const std::string n = std::to_string(i);
    write(root / "xlsx" / ("parts" + n), as_parts(xlsx_parts(books[i])));
    write(root / "xlsx" / ("inline" + n), as_parts(xlsx_parts(books[i], {.inline_strings = true})));
    write(root / "xlsb" / ("parts" + n), as_parts(xlsb_parts(books[i])));
    write(root / "ods" / ("parts" + n), as_parts(ods_parts(books[i])));
    write(root / "xls" / ("book" + n + ".xls"), write_xls(books[i]));
  }
  return 0;
}
