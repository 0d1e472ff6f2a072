#pragma once
// Shared body of the workbook fuzzers: open the bytes as a workbook, turn
// every sheet into text, and read that text as the table import does.
// Zip-based formats are given as named parts ("--- name" lines), packed into
// a stored zip here, so mutations reach the XML and BIFF12 readers instead of
// dying at the zip checksums; an input that starts with "PK" is a raw zip.
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"
#include "tables/table_file.h"
#include "tables/workbook.h"

namespace quarvel::fuzzing {

// Every text the reading gives must be UTF-8: it may end up in a saved project.
inline void require_utf8(const std::string& text) {
  if (!is_valid_utf8(text)) __builtin_trap();
}

inline void read_everything(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto workbook = open_workbook(bytes)) {
    const WorkbookText text = workbook_text(*workbook);
    for (const SheetText& sheet : text.sheets) {
      require_utf8(sheet.name);
      require_utf8(sheet.text);
    }
  }
  if (auto table = read_table_file("fuzz.xlsx", bytes)) {
    for (const Spot& spot : table->spots) {
      for (const std::string* s : {&spot.group, &spot.sample, &spot.comment, &spot.time, &spot.source}) require_utf8(*s);
      for (const auto& [name, value] : spot.oxides) require_utf8(name);
    }
    for (const ColumnPreview& column : table->columns) require_utf8(column.column);
  }
}

inline std::vector<std::pair<std::string, std::string>> split_parts(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> parts;
  const std::string_view marker = "--- ";
  std::size_t pos = 0;
  while (pos < input.size()) {
    if (input.substr(pos, marker.size()) != marker) break;
    const std::size_t name_end = input.find('\n', pos);
    if (name_end == std::string_view::npos) break;
    std::string name(input.substr(pos + marker.size(), name_end - pos - marker.size()));
    std::size_t next = input.find("\n--- ", name_end);
    const std::size_t content_end = next == std::string_view::npos ? input.size() : next;
    parts.emplace_back(std::move(name), std::string(input.substr(name_end + 1, content_end - name_end - 1)));
    pos = next == std::string_view::npos ? input.size() : next + 1;
  }
  return parts;
}

inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (zip == nullptr) {
    zip_source_free(target);
    return {};
  }
  zip_source_keep(target);
  for (const auto& [name, bytes] : parts) {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  std::string out;
  if (zip_close(zip) != 0) {
    zip_discard(zip);
  } else if (zip_source_open(target) == 0) {
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    if (size > 0) {
      out.resize(static_cast<std::size_t>(size));
      zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
    }
    zip_source_close(target);
  }
  zip_source_free(target);
  return out;
}

inline void read_parts_or_zip(const std::uint8_t* data, std::size_t size) {
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    read_everything(data, size);
    return;
  }
  const std::string zip = stored_zip(split_parts(std::string_view(reinterpret_cast<const char*>(data), size)));
  read_everything(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size());
}

}  // namespace quarvel::fuzzing
