/*
 * Supplies the page texts and the start values of the App, and brings folders and series files
 * into it. A folder import changes the document at once and then raises its revision, on which the
 * cached views depend. A series pick takes two steps: load_series_pick submits a job to the
 * evaluation, and take_series_results later collects what has finished. The refresh functions fill
 * in values derived from the rows themselves or from files beside the images.
 */
#include "app/app.h"

#include <algorithm>
#include <filesystem>

#include "app/project/demo_picture.h"
#include "core/instruments/image_sidecar.h"
#include "core/phase_id/phase_candidates.h"
#include "core/text.h"
#include "core/workers.h"
#include "document/add_records.h"
#include "document/doc_json.h"
#include "exports/series_file.h"
#include "platform/file_read.h"
#include "platform/session_folder.h"

namespace quarvel {

std::string_view page_title(Page page) {
  // There is no default case, so compilers can warn when a new page has no title; the return after
  // the switch serves values outside the enumerators.
  switch (page) {
    case Page::Analyses: return "Analyses";
    case Page::Images: return "Images";
    case Page::Phases: return "Phases";
    case Page::Charge: return "Charge and starting materials";
    case Page::MassBalance: return "Mass balance";
    case Page::RunSeries: return "Run series";
    case Page::Manual: return "User manual";
    case Page::Methods: return "Methods";
  }
  return "";
}

std::string_view page_description(Page page) {
  switch (page) {
    case Page::Analyses:
      return "Import the EPMA session, name each spot's phase and choose which analyses feed the phase means.";
    case Page::Images: return "See where every analysis sits on the BSE images, and what ties it to each image.";
    case Page::Phases:
      return "Review the approved phase compositions, mark the melt and choose what enters the balance.";
    case Page::Charge: return "Describe the run, the layering and the compositions that were loaded.";
    case Page::MassBalance:
      return "Phase proportions, the apparent Fe deficit, Fe restoration and the CIPW norm of the melt.";
    case Page::RunSeries: return "Compare the results of several saved projects, one row per run.";
    case Page::Manual: return "How to use every page, step by step, with a demo session to practise on.";
    case Page::Methods: return "What is calculated, and from which sources.";
  }
  return "";
}

Doc start_document() {
  Doc doc;
  doc.project = default_project();
  return doc;
}

App default_app() {
  App app;
  app.platform = std::shared_ptr<Platform>(make_desktop_platform());
  app.doc = start_document();
  // The text of the same document as the one just set, so a new App starts without unsaved
  // changes.
  app.saved_json = doc_to_json(start_document());
  return app;
}

void import_folder(App& app, const std::string& folder) {
  std::vector<Spot> spots;
  std::vector<Image> images;
  import_session_folder(folder, spots, images);
  app.status = add_analyses(app.doc, std::move(spots));
  // Appended, so that the status line keeps the sentence about the analyses.
  app.status += add_images(app.doc, std::move(images));
  note_document_changed(app);
}

void load_series_pick(App& app, const std::string& path, std::span<const std::uint8_t> bytes) {
  SeriesPickContent content =
      read_series_pick(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (content.kind == SeriesPickContent::Kind::Neither) {
    app.status = std::move(content.message);
    return;
  }
  app.series_evaluation.submit(SeriesJob{std::move(content), true});
  app.page = Page::RunSeries;
}

void take_series_results(App& app) {
  for (FinishedSeriesJob& done : app.series_evaluation.take_finished()) {
    // The runs are added whether or not the job reports; `report` decides only about the status
    // line. When several reporting jobs finished together, the last one's sentence stays.
    std::string status = add_series_runs(app.runs, done.job.content, std::move(done.runs));
    if (done.job.report) app.status = std::move(status);
  }
}

void refresh_after_load(Doc& doc) {
  refresh_suggestions(doc.spots, 0, doc.spots.size());
  refresh_image_rotations(doc.images);
}

void refresh_suggestions(std::vector<SpotRow>& rows, std::size_t begin, std::size_t end) {
  // With 100 rows, begin 90 and end 120 cover rows 90 to 99; a begin at or past the end does
  // nothing.
  end = std::min(end, rows.size());
  if (begin >= end) return;
  run_in_chunks(end - begin, worker_count(end - begin, 256), [&](std::size_t, std::size_t from, std::size_t to) {
    // `from` and `to` count from the start of the range, hence the added `begin`. Each step writes
    // only its own row.
    for (std::size_t i = begin + from; i < begin + to; ++i) rows[i].candidates = phase_candidates(rows[i].spot);
  });
}

void refresh_image_rotations(std::vector<Image>& images) {
  for (Image& image : images) {
    // The demo picture is carried by the program: whatever the current folder
    // holds under a similar name has nothing to do with it.
    if (image.path == DEMO_PICTURE_PATH) continue;
    std::filesystem::path sidecar(image.path);
    sidecar.replace_extension("txt");
    auto bytes = read_regular_file(sidecar.string());
    // Without a readable sidecar, or without a rotation in it, the image keeps the rotation it
    // has.
    if (!bytes) continue;
    if (auto rotation = sidecar_scan_rotation(utf8_lossy(*bytes))) image.rotation = *rotation;
  }
}

}  // namespace quarvel
