/*
 * Reads and writes run series files and brings a picked file into the series in three stages:
 * read_series_pick parses it, make_series_runs evaluates its projects, and add_series_runs changes
 * the series. The stages are separate so that the slow evaluation needs no access to the series;
 * load_series_file runs all three in one call.
 */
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
  // The index follows the order of MEMBERS, so 0 is the format number and 1 the runs. Returning
  // false ends the read, and the fault is then taken from the reader.
  const bool read = read_json_record(r, SHAPE, [&file](JsonReader& reader, std::size_t index) {
    if (index == 0) {
      std::uint64_t format = 0;
      // The limit is the largest 32-bit value, so the cast below loses nothing.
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
    // Each run is a two-element array of file name and project; evaluation results are not
    // written, so they are computed again after loading.
    w.begin_array();
    w.string(run.file);
    write_project_pretty(run.project, w);
    w.end_array();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

SeriesPickContent read_series_pick(std::string_view path, std::string_view bytes) {
  SeriesPickContent content;
  content.name = std::string(path_file_name(path));
  // The series format is tried first and its error is dropped, so the message for a refused file
  // comes from the project reader.
  if (auto series = read_series_file(bytes)) {
    content.kind = SeriesPickContent::Kind::Series;
    content.runs = std::move(series->runs);
    return content;
  }
  auto doc = doc_from_json_bytes(bytes);
  if (!doc) {
    content.message = content.name + " is not a project file: " + doc.error();
    return content;
  }
  content.kind = SeriesPickContent::Kind::Project;
  content.runs.emplace_back(std::string(path), std::move(doc->project));
  return content;
}

std::vector<SeriesRun> make_series_runs(const SeriesPickContent& content, const std::atomic<bool>* stop) {
  std::vector<SeriesRun> fresh;
  fresh.reserve(content.runs.size());
  for (const auto& [file, project] : content.runs) {
    // The flag is tested between runs and also handed to the evaluation. After a stop the result
    // can be shorter than the content, so a caller that sets the flag must check it before adding
    // the runs.
    if (stop && stop->load()) break;
    fresh.push_back(make_series_run(file, project, stop));
  }
  return fresh;
}

std::string add_series_runs(std::vector<SeriesRun>& runs, const SeriesPickContent& content,
                            std::vector<SeriesRun> fresh) {
  // Whatever is not a series is appended, so content of kind Neither has to be turned away before
  // this call. The counts in both sentences are taken after the change.
  if (content.kind == SeriesPickContent::Kind::Series) {
    runs = std::move(fresh);
    return "Opened the run series " + content.name + " (" + std::to_string(runs.size()) + " runs).";
  }
  for (SeriesRun& run : fresh) runs.push_back(std::move(run));
  return "Added " + content.name + " to the run series (" + std::to_string(runs.size()) + " runs).";
}

SeriesLoad load_series_file(std::vector<SeriesRun>& runs, std::string_view path, std::string_view bytes) {
  SeriesPickContent content = read_series_pick(path, bytes);
  // Returns before anything is evaluated or `runs` is touched, which keeps the series intact when
  // a file is refused.
  if (content.kind == SeriesPickContent::Kind::Neither) return {content.message, false};
  std::vector<SeriesRun> fresh = make_series_runs(content);
  return {add_series_runs(runs, content, std::move(fresh)), true};
}

}  // namespace quarvel
