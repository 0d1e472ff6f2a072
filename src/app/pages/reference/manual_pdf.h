#pragma once
// "Save the manual as PDF": the manual is fetched from the website with
// `curl` on a worker thread into a new temporary file beside the chosen one,
// checked to be a PDF and only then put in the chosen file's place. A file
// already there is left alone when anything fails.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/workers/window_wakeup.h"

namespace quarvel {

// A download in progress and its outcome, shared by the UI thread and the
// worker; the worker holds its own reference, so it may outlive the App.
struct ManualPdfDownload {
  std::mutex mutex;
  bool running = false;
  std::optional<std::string> outcome;  // the status text, once finished
};

// The PDF's address on a website.
std::string manual_pdf_address(const std::string& website);

// Downloads the PDF into `path` and says how it went, as the status line
// shows it. Blocks for as long as `curl` runs (at most about two minutes).
std::string download_manual_pdf(const std::string& path, const std::string& website);

// Starts download_manual_pdf on a worker thread unless one is running; the
// outcome lands in `download` and the window is woken.
void start_manual_pdf_download(const std::shared_ptr<ManualPdfDownload>& download,
                               const std::shared_ptr<WindowWakeup>& wakeup, std::string path, std::string website);

// Whether the App's download is running.
bool manual_pdf_running(const App& app);
// Moves a finished download's outcome into the status line. Every frame.
void take_manual_pdf_outcome(App& app);

// The row at the top of the manual's contents column: asks for a file and
// starts the download; while it runs, the row is disabled and says so.
void save_manual_pdf(App& app);

}  // namespace quarvel
