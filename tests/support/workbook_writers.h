#pragma once
// Small writers of the workbook formats for tests, benchmarks and fuzzing
// seeds: just the parts and records a reader needs, so a fixture can show
// one fault in a few cells and a benchmark can build a large workbook in
// memory. (The committed fixtures of tests/data/tables come from a real
// spreadsheet program; these writers only add what it cannot make.)
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::testing {

struct TestCell {
  enum class Kind { Empty, Number, Text, Bool, Error, FormulaNumber, FormulaText };
  Kind kind = Kind::Empty;
  double number = 0.0;  // Number, Bool (0 or 1), FormulaNumber's cached result
  std::string text;     // Text, Error ("#DIV/0!"), FormulaText's cached result

  static TestCell num(double v) { return {Kind::Number, v, {}}; }
  static TestCell str(std::string s) { return {Kind::Text, 0.0, std::move(s)}; }
  static TestCell boolean(bool b) { return {Kind::Bool, b ? 1.0 : 0.0, {}}; }
  static TestCell error(std::string code) { return {Kind::Error, 0.0, std::move(code)}; }
  static TestCell formula(double cached) { return {Kind::FormulaNumber, cached, {}}; }
  static TestCell formula_text(std::string cached) { return {Kind::FormulaText, 0.0, std::move(cached)}; }
};

struct TestSheet {
  std::string name;
  std::vector<std::vector<TestCell>> rows;  // from A1
};

// A zip of the named parts, in order, stored or deflated.
std::string zip_parts(const std::vector<std::pair<std::string, std::string>>& parts, bool deflate = false);

struct XlsxOptions {
  bool inline_strings = false;  // t="inlineStr" as streaming writers do, else a shared-string part
  bool macro_enabled = false;   // the xlsm content type
};
std::string write_xlsx(const std::vector<TestSheet>& sheets, XlsxOptions options = {});
std::string write_xlsb(const std::vector<TestSheet>& sheets);
std::string write_ods(const std::vector<TestSheet>& sheets);
// An Excel 97-2003 workbook in an OLE2 compound file; shared strings run over
// CONTINUE records (split inside a string) when they pass one record.
std::string write_xls(const std::vector<TestSheet>& sheets);

// The parts of an xlsx/xlsb/ods package (for fuzzing seeds and damaged copies).
std::vector<std::pair<std::string, std::string>> xlsx_parts(const std::vector<TestSheet>& sheets, XlsxOptions options = {});
std::vector<std::pair<std::string, std::string>> xlsb_parts(const std::vector<TestSheet>& sheets);
std::vector<std::pair<std::string, std::string>> ods_parts(const std::vector<TestSheet>& sheets);

// A table of `analyses` rows: Point, Comment, then `oxides` oxide columns and
// a formula Total, on one sheet named "Analyses".
TestSheet analyses_sheet(int analyses, int oxides);

}  // namespace quarvel::testing
