#pragma once
// The format readers behind open_workbook, and what they share.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "tables/sheet_rows.h"
#include "tables/workbook.h"
#include "tables/zip_package.h"

namespace quarvel::tables {

// A package with [Content_Types].xml: xlsx, xlsm (XML parts) or xlsb (binary parts).
Result<std::unique_ptr<WorkbookSource>> open_office_package(ZipPackage package);
// The binary workbook part of an xlsb package, with its relationships.
Result<std::unique_ptr<WorkbookSource>> open_xlsb(ZipPackage package, std::string workbook_part);
// An OpenDocument spreadsheet.
Result<std::unique_ptr<WorkbookSource>> open_ods(ZipPackage package);
// An OLE2 compound file holding an Excel 97-2003 workbook.
Result<std::unique_ptr<WorkbookSource>> open_xls(std::span<const std::uint8_t> bytes);

// Relationships of a package part: id, type and the resolved target part.
struct Relationship {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;
};
// A missing relationships part gives no relationships; a damaged one a message.
Result<std::vector<Relationship>> read_relationships(ZipPackage& package, std::string_view part);
// True when a relationship type names this kind ("worksheet", "sharedStrings", ...).
bool relationship_is(const Relationship& relationship, std::string_view kind);

// Sheet names as the document writes them, made valid UTF-8.
std::string sheet_name(std::string_view raw);

// Reads the sheets of a package one part after another: `read_cells` gives
// one sheet's cells to the rows; a sheet whose rows need a second reading
// is read again. Shared by xlsx and xlsb.
struct SheetPart {
  std::string name;
  std::string part;  // empty for a sheet without cells (a chart sheet)
};
WorkbookRead read_sheet_parts(const std::vector<SheetPart>& sheets, SheetVisitor& visitor,
                              const SharedStrings* shared,
                              const std::function<WorkbookRead(std::size_t, SheetRows&)>& read_cells);

}  // namespace quarvel::tables
