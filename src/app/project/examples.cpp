/*
 * Replaces the open project with one of two built-in ones. Both loaders install their document
 * through replace_document, which also clears the result, the selection and the filters, and
 * afterwards set the page and the status line. The synthetic example is composed in code and
 * calculated at once. The demo session starts from a default document, which is then filled by
 * parsing embedded texts with the instrument readers.
 */
#include "app/project/examples.h"

#include "app/project/calculate.h"
#include "app/project/demo_picture.h"
#include "app/project/history.h"
#include "core/instruments/image_sidecar.h"
#include "core/instruments/jeol_session.h"
#include "document/add_records.h"
#include "document/doc_json.h"
#include "embedded/demo_elem_qnt.h"
#include "embedded/demo_image_sidecar.h"
#include "embedded/demo_posinfo_xml.h"
#include "embedded/demo_project_json.h"
#include "embedded/demo_stg_qnt.h"
#include "embedded/demo_summary_qnt.h"
#include "embedded/demo_wt_qnt.h"

namespace quarvel {
namespace {

constexpr std::string_view DEMO_FOLDER = "demo_session/DEMO_0001_QNT";
constexpr std::string_view DEMO_SAMPLE = "DEMO_0001_QNT";

// The view points into the embedded array without copying; the explicit size means no terminating
// zero is needed.
std::string_view text_of(const unsigned char* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// What every replacement of the project by an example resets.
void replace_document(App& app, Doc doc) {
  // Has to come before the move: the comparison under way is run to its end against the old
  // document, so its last edits are compared before it is replaced.
  end_checkpoint_comparison(app);
  app.doc = std::move(doc);
  note_document_changed(app);
  app.result.reset();
  app.selection.clear();
  app.focus_spot.reset();
  app.picked_spot.reset();
  app.filter_text.clear();
  app.analyses_filter = AnalysesFilter::All;
}

PhaseEntry example_phase(const std::string& name, const std::string& choice, double sio2, double mgo, double feot) {
  PhaseEntry entry;
  entry.phase.name = name;
  entry.phase.comp = composition_from_pairs({{"SiO2", sio2}, {"MgO", mgo}, {"FeOT", feot}});
  entry.phase.active = true;
  entry.phase.restore = true;
  entry.choice = choice;
  return entry;
}

}  // namespace

DemoSessionTexts demo_session_texts() {
  return DemoSessionTexts{
      text_of(demo_elem_qnt, demo_elem_qnt_size),           text_of(demo_wt_qnt, demo_wt_qnt_size),
      text_of(demo_stg_qnt, demo_stg_qnt_size),             text_of(demo_summary_qnt, demo_summary_qnt_size),
      text_of(demo_image_sidecar, demo_image_sidecar_size), text_of(demo_posinfo_xml, demo_posinfo_xml_size),
      text_of(demo_project_json, demo_project_json_size),
  };
}

void load_synthetic_example(App& app) {
  Doc doc;
  doc.project = default_project();
  doc.project.meta.run_id = "Synthetic example";
  // Chosen so that the answer is known: 0.60 melt + 0.36 olivine gives SiO2 36 + 14.4 = 50.4 and
  // MgO 18 + 14.4 = 32.4, but FeOT only 6 + 7.2 = 13.2. The missing 4.0 of 17.2 is the 23.26 %
  // deficit named in the status. Needs default_project to supply at least one material.
  doc.project.charge.materials[0].comp = composition_from_pairs({{"SiO2", 50.4}, {"MgO", 32.4}, {"FeOT", 17.2}});
  doc.project.phases.push_back(example_phase("Melt", "Silicate glass/melt", 60, 30, 10));
  doc.project.phases.push_back(example_phase("Olivine", "Olivine", 40, 40, 20));
  doc.project.melt = 0;
  doc.project.source = FitKind::Wet;
  replace_document(app, std::move(doc));
  app.page = Page::MassBalance;
  app.status = "Synthetic example calculated. Expected: yields 0.60 and 0.36, Fe deficit 23.26 %.";
  calculate(app, false);
}

void load_demo_session(App& app) {
  Doc doc;
  doc.project = default_project();
  replace_document(app, std::move(doc));
  app.status.clear();

  const DemoSessionTexts texts = demo_session_texts();
  std::vector<Spot> spots = parse_qnt_session(texts.elem, texts.wt, texts.stg, texts.summary, DEMO_FOLDER);
  // Only analyses without a sample name get the demo's; names found by the parser are kept.
  for (Spot& spot : spots)
    if (spot.sample.empty()) spot.sample = DEMO_SAMPLE;
  app.status = add_analyses(app.doc, std::move(spots));

  std::vector<Image> images;
  // A sidecar that does not parse leaves the list empty, and the session loads without its
  // picture.
  if (auto image = read_image_sidecar(texts.sidecar, std::nullopt)) {
    image->path = std::string(DEMO_PICTURE_PATH);
    image->name = "demo_session/image001.png";
    image->links = read_posinfo_links(texts.posinfo);
    images.push_back(std::move(*image));
  }
  app.status += add_images(app.doc, std::move(images));

  // Only the run details and the starting materials of the carried project are used.
  if (auto carried = doc_from_json_str(texts.project)) {
    // When the carried text does not parse, the run details and charge of default_project stay.
    app.doc.project.meta = std::move(carried->project.meta);
    app.doc.project.charge = std::move(carried->project.charge);
  }
  app.status += " Demo session: the Quick tour of the Manual walks through it. Two analyses need a second look.";
  app.page = Page::Analyses;
}

}  // namespace quarvel
