#pragma once
// The format readers behind open_workbook.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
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
Result<std::vector<Relationship>> read_relationships(const ZipPackage& package, std::string_view part);
// True when a relationship type names this kind ("worksheet", "sharedStrings", ...).
bool relationship_is(const Relationship& relationship, std::string_view kind);

// "the part ... is not well-formed XML (...)."
std::string xml_error_message(std::string_view part, const char* description);

}  // namespace quarvel::tables
