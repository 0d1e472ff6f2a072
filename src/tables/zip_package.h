#pragma once
// A zip package (Office Open XML or OpenDocument) read from memory, with every
// part's size bounded before and while it is inflated, and all the bytes a
// package's reading inflates bounded together.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tables/read_budget.h"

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
  // What reading a part gave: its bytes, or why not (missing, damaged, or
  // over a limit, which `over_limit` tells from the rest).
  struct Read {
    bool ok = false;
    bool over_limit = false;
    std::string bytes;    // read_part: the whole part
    std::string message;  // otherwise
  };
  Read read_part(std::string_view name);
  // The part in pieces as it is inflated; `take` gets each piece and the
  // fraction of the part read so far, and returns false to stop (then ok).
  Read stream_part(std::string_view name, const std::function<bool(std::string_view, double)>& take);
  // The same as a result.
  Result<std::string> read(std::string_view name);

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
