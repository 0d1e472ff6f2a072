#pragma once
// The application state: everything of the window program that lives longer
// than one frame. Pages get the App for the length of a frame and change it in
// place; only the document reaches files.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/pages/analyses/analyses_overview.h"
#include "app/pages/analyses/analyses_view.h"
#include "app/pages/images/image_list.h"
#include "app/pages/images/image_views.h"
#include "app/pages/images/picture_reading.h"
#include "app/project/file_channel.h"
#include "app/project/project_action.h"
#include "app/project/saved_text.h"
#include "app/toolkit/textures.h"
#include "app/workers/file_reading.h"
#include "app/workers/series_evaluation.h"
#include "core/balance/evaluation.h"
#include "document/doc.h"
#include "exports/series_run.h"
#include "platform/platform.h"
#include "tables/table_file.h"

namespace quarvel {

enum class Page : std::uint8_t {
  Analyses = 0,
  Images = 1,
  Phases = 2,
  Charge = 3,
  MassBalance = 4,
  RunSeries = 5,
  Manual = 6,
  Methods = 7,
};
inline constexpr Page ALL_PAGES[] = {Page::Analyses,    Page::Images,    Page::Phases, Page::Charge,
                                     Page::MassBalance, Page::RunSeries, Page::Manual, Page::Methods};

std::string_view page_title(Page page);
std::string_view page_description(Page page);

// An export waiting for the next frame: bytes to save as they are, or an SVG
// figure to render as PNG at a scale.
struct SaveBytes {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
struct RenderPng {
  std::string svg;
  std::string name;
  float scale = 1.0f;
};
using ExportRequest = std::variant<std::monostate, SaveBytes, RenderPng>;

enum class Theme : std::uint8_t { Dark, Light };

enum class ImageTool : std::uint8_t { Pick = 0, Ruler = 1, Lasso = 2 };

// The texture slot of the Images page: the image path it was made for, and
// the texture, the reason the picture cannot be shown, or nothing yet.
struct PictureTexture {
  std::string path;
  std::variant<std::monostate, TextureHandle, std::string> content;
};

inline constexpr std::string_view START_STATUS =
    "Import a JEOL session or enter compositions directly on the Phases tab.";
inline constexpr std::string_view APP_NAME = "Quarvel";

struct ManualPdfDownload;
struct CheckpointWork;

// The file of one project shown in the window and its text as last saved,
// opened or loaded: what the title, the unsaved-changes test and Save go by.
// Every undo step names the project it belongs to, so that undoing across the
// replacement of the project brings back that project's file and saved text
// with its document. The App holds the shown project's values in
// `current_file` and `saved_json`; an object of this kind holds them only while
// its project is not shown.
struct ProjectFileState {
  std::optional<std::string> file;
  SavedText saved_json;
};

// One state that undo or redo can bring back: the compact JSON of the whole
// document and the project it belongs to (none: the project shown).
struct UndoStep {
  UndoStep(std::string text = {}, std::shared_ptr<ProjectFileState> project_state = {})
      : json(std::move(text)), project(std::move(project_state)) {}
  std::string json;
  std::shared_ptr<ProjectFileState> project;
};

struct App {
  // Platform services (dialogs, clipboard, processes); tests put a fake here.
  std::shared_ptr<Platform> platform;

  // Project and calculation.
  Doc doc;
  // Moves on whenever the document may have changed: in every frame whose
  // input can edit it or that code outside the frame may have touched
  // (update_frame), and in every action that replaces or adds to it. What is
  // computed from all analyses is kept with the revision it was made at.
  std::uint64_t doc_revision = 0;
  AnalysesViewCache analyses_views;
  std::optional<ProjectEvaluation> result;
  std::string calc_json;
  // The fit that fed restoration and Monte Carlo in the last calculation: the
  // source of the project in calc_json (none when that could not be written).
  std::optional<FitKind> calc_source;
  SavedText saved_json;
  std::string snapshot;
  std::vector<UndoStep> undo;
  std::vector<UndoStep> redo;
  // The project shown, and the one the last checkpoint's snapshot belongs to.
  std::shared_ptr<ProjectFileState> project_state = std::make_shared<ProjectFileState>();
  std::shared_ptr<ProjectFileState> snapshot_project;
  double last_checkpoint = 0.0;
  // The copy of the document the checkpoints compare with, and the text of a
  // large document being written on a worker thread.
  std::shared_ptr<CheckpointWork> checkpoint_work;
  // Input, a worker's result or code outside the frame may have changed the
  // document since the last checkpoint: the next one has to compare.
  bool checkpoint_pending = true;
  bool dirty = false;
  std::optional<std::string> current_file;
  std::vector<std::string> recent;
  std::optional<ProjectAction> pending_action;  // waiting for the unsaved-changes answer
  // A project read on the worker while the open one was changed: it waits
  // here for the unsaved-changes answer (ProjectActionKind::OpenRead).
  struct ReadProject {
    std::string path;
    Doc doc;
  };
  std::optional<ReadProject> read_project;
  bool close_confirmed = false;
  std::vector<SeriesRun> runs;
  std::optional<std::string> residual_oxide;
  std::pair<std::size_t, std::size_t> mc_pair{0, 1};
  bool auto_recalc = false;

  // Shell.
  Page page = Page::Analyses;
  std::string status{START_STATUS};
  std::string title{APP_NAME};
  FileChannel files;  // both ends of the file channel
  std::vector<PendingTable> import_queue;  // tables waiting for the column check, first in first out
  ExportRequest export_request;
  bool dark_mode = true;
  std::optional<Theme> applied_theme;
  bool menu_open = false;
  bool confirm_clear = false;
  bool confirm_outliers = false;
  std::size_t manual_section = 0;
  std::shared_ptr<ManualPdfDownload> manual_pdf;  // the manual's PDF download, once one was started
  std::map<std::string, TextureHandle> manual_pictures;  // the manual's pictures shown so far, by name

  // Analyses page view. `selection` and `focus_spot` make up the row
  // selection: the selected rows (indexes into doc.spots) and the row of the
  // last click, where a Shift-click range starts.
  std::set<std::size_t> selection;
  std::optional<std::size_t> focus_spot;
  // The analysis last clicked, whose point the Images page shows.
  std::optional<std::size_t> picked_spot;
  std::string filter_text;
  AnalysesFilter analyses_filter = AnalysesFilter::All;
  AnalysesSort analyses_sort;
  bool show_chart = false;
  std::string chart_x;
  std::string chart_y;
  std::string population_input;

  // Images page view.
  std::size_t current_image = 0;
  ImageListTexts image_list;  // the picture list's entries, kept between frames
  ImageViewCache image_views;  // the current image's points and counts, kept between frames
  float zoom = 0.75f;  // screen points per picture pixel
  bool fit_requested = true;
  // The zoom at which the whole picture fits the space left for it, as of the
  // last frame, and the zoom a fit last set: while the zoom is still that one
  // the picture is fitted again when the space changes (the window resized).
  std::optional<float> fit_zoom;
  std::optional<float> fitted_zoom;
  float brightness = 0.0f;
  float contrast = 1.0f;
  bool linked_only = false;
  ImageTool image_tool = ImageTool::Pick;
  std::vector<std::pair<float, float>> lasso_path;  // in picture pixels
  std::optional<RgbaImage> picture;  // the current image's picture as read, never adjusted
  PictureTexture picture_texture;
  // The picture being read for the slot, and how long a frame waits for it
  // (a small picture then shows at once; a large one arrives frames later).
  PictureReading picture_reading;
  std::chrono::milliseconds picture_wait{15};
  // The picture read, going to the graphics card over a few frames while the
  // page is shown; it joins App.picture and the slot once it is all there.
  std::optional<TextureUpload> picture_upload;
  UploadPace picture_upload_pace;

  // Other pages.
  std::string paste_text;
  std::size_t series_axis = 0;
  std::size_t series_quantity = 0;
  // Runs being evaluated before they join App.runs.
  SeriesEvaluation series_evaluation;
  // Tables, session folders and large projects being read before they join
  // the document (last, so it stops before the rest goes).
  FileReading file_reading;
  // How long a frame that gave the worker files waits for them: a small file
  // then joins at once, a large one frames later.
  std::chrono::milliseconds file_read_wait{15};
};

// A new App with every field at its start value.
App default_app();

// The document may have changed: views kept from all analyses are made again.
inline void note_document_changed(App& app) { ++app.doc_revision; }
// The outlier marks, oxide columns, counts and dots of all analyses, made
// again only after the document changed.
inline const AnalysesOverview& analyses_overview(App& app) {
  return cached_analyses_overview(app.analyses_views, app.doc, app.doc_revision);
}

// The document every new App and every "new project" starts from: the default
// project with no analyses, images, decisions, rulers or standards.
Doc start_document();

// Run on every document that is about to become the open one: rebuilds each
// analysis's phase suggestions (never saved) and takes each image's scan
// rotation from its sidecar file when that can be read. The built-in demo
// picture has no sidecar on disk: it keeps the rotation it was saved with.
void refresh_after_load(Doc& doc);
// Its two halves: the suggestions of the rows from `begin` to `end` (on every
// CPU), and the pictures' scan rotations.
void refresh_suggestions(std::vector<SpotRow>& rows, std::size_t begin, std::size_t end);
void refresh_image_rotations(std::vector<Image>& images);

// Imports a session folder (its analyses and calibrated BSE images) into the
// open project at once; the status line says what was added.
void import_folder(App& app, const std::string& folder);

// Reads a series file (to replace the run series) or a project (to join it)
// and hands its runs to the series evaluation, showing the Run series page;
// anything else only sets the status line.
void load_series_pick(App& app, const std::string& path, std::span<const std::uint8_t> bytes);

// Puts the runs whose evaluation finished into App.runs, in the order their
// files came, with the status sentence of each file.
void take_series_results(App& app);

}  // namespace quarvel
