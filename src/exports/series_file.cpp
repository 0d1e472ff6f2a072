#include "exports/series_file.h"

#include <array>

#include "document/doc_json.h"
#include "document/project_json.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace quarvel {

Result<SeriesFile> read_series_file(std::string_view bytes) {
  static constexpr std::array<JsonMember, 2> MEMBERS = {required("quarvel_series"), required("runs")};
  static constexpr JsonRecordShape SHAPE{"struct SeriesFile", "struct SeriesFile with 2 elements", MEMBERS};
  JsonReader r = JsonReader::over_bytes(bytes);
  SeriesFile file;
  const bool read = read_json_record(r, SHAPE, [&file](JsonReader& reader, std::size_t index) {
    if (index == 0) {
      std::uint64_t format = 0;
      if (!reader.read_unsigned(format, 0xFFFFFFFFu, "u32")) return false;
      file.quarvel_series = static_cast<std::uint32_t>(format);
      return true;
    }
    auto runs = read_series_runs(reader);
    if (!runs) return false;
    file.runs = std::move(*runs);
    return true;
  });
  if (!read || !r.expect_end()) return r.error();
  return file;
}

std::string series_file_json(const std::vector<SeriesRun>& runs) {
  JsonWriter w(JsonWriter::Layout::Pretty);
  w.begin_object();
  w.key("quarvel_series");
  w.u64(1);
  w.key("runs");
  w.begin_array();
  for (const auto& run : runs) {
    w.begin_array();
    w.string(run.file);
    write_project_pretty(run.project, w);
    w.end_array();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

SeriesLoad load_series_file(std::vector<SeriesRun>& runs, std::string_view path, std::string_view bytes) {
  const std::string name(path_file_name(path));
  if (auto series = read_series_file(bytes)) {
    std::vector<SeriesRun> fresh;
    fresh.reserve(series->runs.size());
    for (auto& [file, project] : series->runs) fresh.push_back(make_series_run(file, std::move(project)));
    runs = std::move(fresh);
    return {"Opened the run series " + name + " (" + std::to_string(runs.size()) + " runs).", true};
  }
  auto doc = doc_from_json_bytes(bytes);
  if (!doc) return {name + " is not a project file: " + doc.error(), false};
  runs.push_back(make_series_run(path, std::move(doc->project)));
  return {"Added " + name + " to the run series (" + std::to_string(runs.size()) + " runs).", true};
}

}  // namespace quarvel
