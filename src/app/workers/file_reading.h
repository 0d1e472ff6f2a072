#pragma once
// Reading what the user brings in, off the UI thread: table files, session
// folders, large project files, and the analyses of a table let through the
// column check (whose phase suggestions take a while). One worker thread takes
// the jobs in the order they came while the window goes on drawing and the
// status line shows how far it got. A finished job is handed back whole and
// joins the document at the start of a frame; a cancelled one never reaches
// it, so nothing is ever half added.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "document/add_records.h"
#include "document/doc.h"
#include "tables/table_file.h"

namespace quarvel {

struct FileReadJob {
  enum class Kind : std::uint8_t { Table, SessionFolder, TableAnalyses, Project };
  Kind kind = Kind::Table;
  std::string path;                 // the file or folder as the user named it; a table's name for TableAnalyses
  std::vector<std::uint8_t> bytes;  // Table, Project: the content when already read; empty: read `path`
  std::vector<Spot> spots;          // TableAnalyses: the analyses to add
  // Project: the open document's text when the opening was asked for; the
  // project read replaces the open one without a second question only while
  // nothing was changed since.
  std::string document_when_asked;
  // SessionFolder, TableAnalyses: the project's analyses when the job was
  // given, for which room is made beside the new ones.
  std::size_t held_analyses = 0;
};

struct FileReadOutcome {
  FileReadJob::Kind kind = FileReadJob::Kind::Table;
  std::string path;
  // Table: the table, or the message for the status line.
  std::optional<Result<PendingTable>> table;
  // SessionFolder and TableAnalyses: the rows ready to add (phase
  // suggestions made), and a folder's calibrated pictures.
  PreparedAnalyses analyses;
  std::vector<Image> images;
  // Project: the document read and refreshed, or the reader's message, and
  // the job's document_when_asked.
  std::optional<Result<Doc>> doc;
  std::string document_when_asked;
  // Project: why its file could not be read, if it could not.
  std::optional<std::string> unreadable;
};

struct FileReadProgress {
  std::string text;        // what is being done, e.g. "Reading run12.csv"
  double fraction = -1.0;  // how far, 0 to 1; below 0 while not known
  std::size_t waiting = 0;  // jobs after this one
};

// The status line while jobs run: "Reading run12.csv: 40 % (2 more waiting)".
std::string file_read_progress_text(const FileReadProgress& progress);

// What a job does, on any thread: read, parse and prepare. `stop` ends it
// early (the outcome is then of no use); `report` receives its progress.
FileReadOutcome run_file_read_job(FileReadJob job, const std::atomic<bool>& stop,
                                  const std::function<void(const std::string&, double)>& report);

class FileReading {
 public:
  FileReading();
  ~FileReading();  // stops the work and waits for the thread
  FileReading(FileReading&&) noexcept;
  FileReading& operator=(FileReading&&) noexcept;

  void submit(FileReadJob job);
  // Jobs finished since the last call, in the order they were submitted.
  // When jobs were submitted since the last call, waits up to `wait` for all
  // to finish first, so a small file joins in the frame that asked for it.
  std::vector<FileReadOutcome> take_finished(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // The job being done (or the first waiting); none while idle.
  std::optional<FileReadProgress> progress() const;
  // True from a submit until its job is finished and taken, or cancelled.
  bool busy() const;
  // Whether a job is waiting or being done (finished ones not counted).
  bool working() const;
  // Drops every waiting and finished job and stops the running one; nothing
  // of them is handed back.
  void cancel();
  // While held, jobs not yet begun wait (tests look at the window meanwhile).
  void hold(bool held);
  // Gives back the memory of an outcome taken on the worker thread: the
  // buffers a large join leaves take tens of milliseconds to free.
  void free_later(FileReadOutcome spent);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace quarvel
