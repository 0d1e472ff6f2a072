/*
 * Opens a zip package held in memory with libzip and gives out its parts by name, either streamed
 * in pieces or whole. stream_part does the reading and enforces the limits; read_part and read
 * collect its pieces into a string. All parts of a package draw on one ReadBudget, kept beside the
 * libzip handle in Archive. The two functions at the end are plain text work on part names: they
 * resolve relationship targets and name a part's .rels part.
 */
#include "tables/zip_package.h"

#include <zip.h>

#include <algorithm>
#include <vector>

#include "base/input_limits.h"

namespace quarvel::tables {

namespace {

std::string part_limit_message(std::string_view part) {
  return "the part " + std::string(part) + " is larger than " + std::to_string(limits::WORKBOOK_PART_BYTES >> 20) +
         " MB uncompressed, the limit for one part of a workbook.";
}

}  // namespace

struct ZipPackage::Archive {
  zip_t* zip = nullptr;
  // Charged for every inflated chunk within the part limit, so a part that is read twice is paid
  // for twice.
  ReadBudget budget;
  explicit Archive(std::uint64_t size) : budget(size) {}
  ~Archive() {
    // Closes the archive without writing anything back.
    if (zip != nullptr) zip_discard(zip);
  }
};

ZipPackage::ZipPackage(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
ZipPackage::ZipPackage(ZipPackage&&) noexcept = default;
ZipPackage& ZipPackage::operator=(ZipPackage&&) noexcept = default;
// Defined here, where Archive is complete, as the unique_ptr needs the full type to delete it.
ZipPackage::~ZipPackage() = default;

Result<ZipPackage> ZipPackage::open(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 means that libzip neither copies nor frees the bytes, so the caller must keep them alive
  // as long as the package.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    std::string message = "the zip package cannot be opened (" + std::string(zip_error_strerror(&error)) + ").";
    zip_error_fini(&error);
    return Error{message};
  }
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (zip == nullptr) {
    // A failed open leaves the source with the caller, so it is freed here; after a successful one
    // the archive owns it.
    zip_source_free(source);
    std::string message = "the zip package is damaged (" + std::string(zip_error_strerror(&error)) + ").";
    zip_error_fini(&error);
    return Error{message};
  }
  zip_error_fini(&error);
  auto archive = std::make_unique<Archive>(bytes.size());
  archive->zip = zip;
  return ZipPackage(std::move(archive));
}

bool ZipPackage::has(std::string_view name) const {
  const std::string text(name);
  return zip_name_locate(archive_->zip, text.c_str(), ZIP_FL_NOCASE) >= 0;
}

ZipPackage::Read ZipPackage::stream_part(std::string_view name,
                                         const std::function<bool(std::string_view, double)>& take) {
  Read read;
  const std::string text(name);
  const zip_int64_t index = zip_name_locate(archive_->zip, text.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    read.message = "the part " + text + " is missing.";
    return read;
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_->zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    read.message = "the part " + text + " is damaged.";
    return read;
  }
  const bool sized = (stat.valid & ZIP_STAT_SIZE) != 0;
  // A declared size over the limit is refused before anything is inflated.
  if (sized && stat.size > limits::WORKBOOK_PART_BYTES) {
    read.over_limit = true;
    read.message = part_limit_message(text);
    return read;
  }
  zip_file_t* file = zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    read.message = "the part " + text + " cannot be read (" + std::string(zip_strerror(archive_->zip)) + ").";
    return read;
  }
  // Never trust the declared size: stop as soon as the inflated bytes pass a limit.
  std::string chunk(1 << 16, '\0');
  std::uint64_t total = 0;
  while (true) {
    const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
    if (got < 0) {
      read.message = "the part " + text + " is damaged (" + std::string(zip_file_strerror(file)) + ").";
      zip_fclose(file);
      return read;
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // Checked before the chunk is handed on, so `take` never sees bytes past a limit. A chunk over
    // the part limit is not charged to the budget, and the message below names the limit that was
    // hit.
    if (total > limits::WORKBOOK_PART_BYTES || !archive_->budget.take(static_cast<std::uint64_t>(got))) {
      zip_fclose(file);
      read.over_limit = true;
      read.message = total > limits::WORKBOOK_PART_BYTES ? part_limit_message(text) : archive_->budget.message();
      return read;
    }
    // Capped at 1, as the real size may pass the declared one; 0 when no size is known. With
    // 200000 bytes declared, a first chunk of 65536 gives about 0.33.
    const double fraction = sized && stat.size > 0 ? std::min(1.0, double(total) / double(stat.size)) : 0.0;
    // Stopping at the taker's wish is no failure: the read still ends with ok set.
    if (!take(std::string_view(chunk.data(), static_cast<std::size_t>(got)), fraction)) break;
  }
  zip_fclose(file);
  read.ok = true;
  return read;
}

ZipPackage::Read ZipPackage::read_part(std::string_view name) {
  std::string bytes;
  Read read = stream_part(name, [&](std::string_view piece, double) {
    bytes.append(piece);
    return true;
  });
  // The bytes are handed over after a full read, so a failed one gives no partial content.
  if (read.ok) read.bytes = std::move(bytes);
  return read;
}

Result<std::string> ZipPackage::read(std::string_view name) {
  Read read = read_part(name);
  if (!read.ok) return Error{read.message};
  return std::move(read.bytes);
}

// Joins a target to the folder of its source part and gives a name without a leading slash. From
// "xl/workbook.xml", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and
// "../docProps/app.xml" drops "xl" and becomes "docProps/app.xml". A target starting with a slash
// ignores the source folder.
std::string resolve_part(std::string_view source_part, std::string_view target) {
  std::vector<std::string> segments;
  auto push_path = [&](std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      const std::string_view segment = path.substr(start, end - start);
      if (segment == "..") {
        // A ".." at the root is dropped, so the name cannot climb out of the package.
        if (!segments.empty()) segments.pop_back();
      } else if (!segment.empty() && segment != ".") {
        segments.emplace_back(segment);
      }
      start = end + 1;
    }
  };
  if (target.empty() || target.front() != '/') {
    const std::size_t slash = source_part.rfind('/');
    if (slash != std::string_view::npos) push_path(source_part.substr(0, slash));
  }
  push_path(target);
  std::string path;
  for (const std::string& segment : segments) {
    if (!path.empty()) path.push_back('/');
    path += segment;
  }
  return path;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name stands for the package
// itself and gives "_rels/.rels".
std::string relationships_part(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

}  // namespace quarvel::tables
