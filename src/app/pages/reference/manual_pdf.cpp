/*
 * Fetches the manual as a PDF on a background thread and brings the result back as a status
 * message. A click picks the path and starts the worker; the worker downloads to a temporary file,
 * checks it and writes the chosen file. The message then waits in the shared ManualPdfDownload
 * until take_manual_pdf_outcome moves it to the app's status. That object's mutex guards both the
 * running flag and the outcome.
 */
#include "app/pages/reference/manual_pdf.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <thread>
#include <utility>

#include "app/widgets/widgets.h"
#include "app/workers/update_check.h"
#include "platform/file_read.h"
#include "platform/file_write.h"

namespace quarvel {
namespace {

std::string failure_message(const std::string& website) {
  return "The PDF could not be fetched from " + website_host(website) +
         ". Without internet, the same text is here under Manual.";
}

// A new empty file beside `path` that no one else uses; nothing when the
// folder cannot take one.
std::optional<std::string> temporary_file_beside(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path chosen(path);
  fs::path folder = chosen.parent_path();
  // A bare file name has no parent path, so the current folder stands in for it.
  if (folder.empty()) folder = ".";
  std::string name = (folder / ("." + chosen.filename().string() + ".download-XXXXXX")).string();
  // Creates the file and replaces the X's in `name` in place, so `name` is the real path only
  // after this call.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return name;
}

}  // namespace

std::string manual_pdf_address(const std::string& website) { return website + "/quarvel-manual.pdf"; }

std::string download_manual_pdf(const std::string& path, const std::string& website) {
  const auto temporary = temporary_file_beside(path);
  if (!temporary) return failure_message(website);
  // With -f an HTTP error gives a non-zero exit status instead of a saved error page; -L follows
  // redirects.
  const auto output = run_curl({"-fsSL", "--max-time", "120", "-o", *temporary, manual_pdf_address(website)});
  bool saved = false;
  if (output && output->exit_status == 0) {
    // Only a PDF takes the chosen name: an error page served with status 200
    // is not one.
    const auto bytes = read_regular_file(*temporary);
    if (bytes && bytes->starts_with("%PDF")) {
      const std::span<const std::uint8_t> pdf(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
      // The chosen path is first written here, so a failed fetch leaves an older file there as it
      // was.
      saved = write_file_whole(path, pdf).ok();
    }
  }
  ::unlink(temporary->c_str());
  return saved ? "Manual saved as " + path + "." : failure_message(website);
}

void start_manual_pdf_download(const std::shared_ptr<ManualPdfDownload>& download,
                               const std::shared_ptr<WindowWakeup>& wakeup, std::string path, std::string website) {
  {
    std::lock_guard lock(download->mutex);
    // Tested and set under one lock, so two calls cannot both start a worker.
    if (download->running) return;
    download->running = true;
    download->outcome.reset();
  }
  // The detached thread holds its own shared pointers, which keep the state alive without the app.
  // It downloads without the lock, so the drawing code need not wait for the network.
  std::thread([download, wakeup, path = std::move(path), website = std::move(website)] {
    std::string outcome = download_manual_pdf(path, website);
    {
      std::lock_guard lock(download->mutex);
      download->running = false;
      download->outcome = std::move(outcome);
    }
    wakeup->request();
  }).detach();
}

bool manual_pdf_running(const App& app) {
  if (!app.manual_pdf) return false;
  std::lock_guard lock(app.manual_pdf->mutex);
  return app.manual_pdf->running;
}

void take_manual_pdf_outcome(App& app) {
  if (!app.manual_pdf) return;
  std::optional<std::string> outcome;
  {
    std::lock_guard lock(app.manual_pdf->mutex);
    // Emptied as it is read, so each outcome reaches the status once.
    outcome = std::exchange(app.manual_pdf->outcome, std::nullopt);
  }
  if (outcome) app.status = std::move(*outcome);
}

void save_manual_pdf(App& app) {
  // Read once: the worker may finish while the row is drawn, and BeginDisabled and EndDisabled
  // must still pair up.
  const bool running = manual_pdf_running(app);
  if (running) ImGui::BeginDisabled();
  Response row = menu_row("Save the manual as PDF");
  if (running) ImGui::EndDisabled();
  hover_text("This manual with its pictures as an A4 PDF, to keep or print. Fetched from the Quarvel website.");
  if (running) {
    text_coloured("Fetching it from " + website_host() + "...", palette().text_secondary, FontFamily::Proportional,
                  12.0f);
  }
  if (!row.clicked || running) return;
  const auto path = app.platform->save_file("", FileFilter{"PDF", {"pdf"}}, "quarvel-manual.pdf", "");
  if (!path) return;
  if (!app.manual_pdf) app.manual_pdf = std::make_shared<ManualPdfDownload>();
  start_manual_pdf_download(app.manual_pdf, window_wakeup(), *path, website());
}

}  // namespace quarvel
