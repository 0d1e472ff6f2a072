/*
 * Recognises a workbook by its leading bytes and its package parts, not by a file name, and passes
 * it to the matching format reader. The resulting Workbook delivers its sheets to a visitor, and
 * workbook_text() uses one that collects each sheet as plain text.
 */
#include "tables/workbook.h"

#include <array>
#include <cstring>

#include "tables/readers.h"

namespace quarvel {

namespace {

// The size is compared first, so input shorter than the signature gives false and is not read past
// its end.
bool starts_with_bytes(std::span<const std::uint8_t> bytes, const std::uint8_t* magic, std::size_t size) {
  return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}

}  // namespace

Result<Workbook> open_workbook(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t ZIP[] = {'P', 'K', 0x03, 0x04};
  static constexpr std::uint8_t EMPTY_ZIP[] = {'P', 'K', 0x05, 0x06};
  static constexpr std::uint8_t OLE2[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

  // Each branch below either replaces this start value or returns.
  Result<std::unique_ptr<WorkbookSource>> source = Error{""};
  if (starts_with_bytes(bytes, OLE2, sizeof OLE2)) {
    source = tables::open_xls(bytes);
  } else if (starts_with_bytes(bytes, ZIP, sizeof ZIP) || starts_with_bytes(bytes, EMPTY_ZIP, sizeof EMPTY_ZIP)) {
    auto package = tables::ZipPackage::open(bytes);
    if (!package) return Error{package.error()};
    // The package is moved into its reader, so both lookups have to come before that.
    if (package->has("[Content_Types].xml")) {
      source = tables::open_office_package(std::move(*package));
    } else if (package->has("content.xml") || package->has("mimetype")) {
      source = tables::open_ods(std::move(*package));
    } else {
      return Error{"it is a zip file but not a workbook."};
    }
  } else {
    return Error{"it is not a workbook (neither an Office Open XML or OpenDocument package nor an Excel 97-2003 file)."};
  }
  if (!source) return Error{source.error()};
  return Workbook(std::move(*source));
}

}  // namespace quarvel

namespace quarvel {

namespace {

class TextCollector final : public SheetVisitor {
 public:
  explicit TextCollector(std::vector<SheetText>& sheets) : sheets_(sheets) {}
  void begin_sheet(std::string_view name) override {
    sheets_.push_back({std::string(name), {}, {}});
    wrote_ = false;
  }
  void row(std::uint32_t row, std::string_view line, std::uint32_t repeat) override {
    std::string& text = sheets_.back().text;
    // Rows 0 and 4 come out with a single empty line between them, however many rows are missing.
    if (wrote_ && row > next_row_) text.push_back('\n');
    for (std::uint32_t k = 0; k < repeat; ++k) text.append(line).push_back('\n');
    next_row_ = std::uint64_t(row) + repeat;
    wrote_ = true;
  }
  void restart_sheet() override {
    sheets_.back().text.clear();
    // Without this, the second pass could begin with an empty line measured from the abandoned
    // one.
    wrote_ = false;
  }
  void end_sheet(std::string_view why) override {
    if (why.empty()) return;
    // The sheet keeps its entry and name, but the partial text gives way to the reason.
    sheets_.back().text.clear();
    sheets_.back().damaged = std::string(why);
  }

 private:
  std::vector<SheetText>& sheets_;
  std::uint64_t next_row_ = 0;
  bool wrote_ = false;
};

}  // namespace

WorkbookText workbook_text(Workbook& workbook) {
  WorkbookText result;
  // The collector writes straight into result.sheets, so result must exist before the reading
  // starts.
  TextCollector collector(result.sheets);
  result.read = workbook.read(collector);
  return result;
}

}  // namespace quarvel
