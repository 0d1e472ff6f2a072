/*
 * Passes imported records and phase building to the document layer, shows the returned text in the
 * status line, then notes the change.
 */
#include "app/project/document_actions.h"

#include "document/add_records.h"
#include "document/phase_means.h"

namespace quarvel {

void add_analyses(App& app, std::vector<Spot> spots) {
  app.status = add_analyses(app.doc, std::move(spots));
  note_document_changed(app);
}

void add_images(App& app, std::vector<Image> images) {
  // Appended, so a preceding analyses message stays in front.
  app.status += add_images(app.doc, std::move(images));
  note_document_changed(app);
}

void build_phase_means(App& app) {
  app.status = phase_means_status(build_phase_means(app.doc.project, app.doc.spots));
  note_document_changed(app);
  app.page = Page::Phases;
}

}  // namespace quarvel
