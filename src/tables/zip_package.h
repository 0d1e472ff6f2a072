#pragma once
// A zip package (Office Open XML or OpenDocument) read from memory, with every
// part's size bounded before and while it is inflated.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarvel::tables {

class ZipPackage {
 public:
  // The bytes must outlive the package.
  static Result<ZipPackage> open(std::span<const std::uint8_t> bytes);
  ZipPackage(ZipPackage&&) noexcept;
  ZipPackage& operator=(ZipPackage&&) noexcept;
  ~ZipPackage();

  // Part names are compared without regard to ASCII case, as package parts are.
  bool has(std::string_view name) const;
  // The whole part, or why not: missing, damaged, or over WORKBOOK_PART_LIMIT.
  Result<std::string> read(std::string_view name) const;
  // The same, telling a part over the limit from other failures.
  struct Read {
    bool ok = false;
    bool over_limit = false;
    std::string bytes;    // when ok
    std::string message;  // otherwise
  };
  Read read_part(std::string_view name) const;

 private:
  struct Archive;
  explicit ZipPackage(std::unique_ptr<Archive> archive);
  std::unique_ptr<Archive> archive_;
};

// The path of a part named by a relationship: `target` relative to the folder
// of `source_part` ("" for the package root), or absolute when it starts
// with "/"; "." and ".." are resolved.
std::string resolve_part(std::string_view source_part, std::string_view target);
// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relationships_part(std::string_view part);

}  // namespace quarvel::tables
