/*
 * Turns a whole Doc into JSON text and back. Each reading entry point ends in read_doc, which
 * hands every top-level member to its own reader and gives back a Doc only if all of it was read.
 * Writing sizes the buffer from an estimate first, then write_doc fills it in compact or indented
 * layout. The member names stand both in the reading table and in write_doc, so a change to one
 * needs the same change in the other.
 */
#include "document/doc_json.h"

#include "document/project_json.h"
#include "document/records_json.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace quarvel {

namespace {

// The position of a name here is the index that the switch in read_doc acts on, so reordering one
// means reordering the other.
constexpr JsonMember DOC_MEMBERS[] = {
    required("project"),    required("spots"),     defaulted("images"),
    defaulted("decisions"), defaulted("rulers"),   defaulted("standards"),
};
constexpr JsonRecordShape DOC_SHAPE{"struct Doc", "struct Doc with 6 elements", DOC_MEMBERS};

Result<Doc> read_doc(JsonReader r) {
  Doc doc;
  const bool ok = read_json_record(r, DOC_SHAPE, [&](JsonReader& r, std::size_t i) {
    switch (i) {
      case 0: {
        auto project = read_project(r);
        if (!project) return false;
        doc.project = std::move(*project);
        return true;
      }
      case 1: return read_spot_rows_into(r, doc.spots);
      case 2: return read_images_into(r, doc.images);
      case 3: return read_decisions_into(r, doc.decisions);
      case 4: return read_rulers_into(r, doc.rulers);
      // Stands for index 5; a seventh member would land here too unless it gets a case of its own.
      default: return read_standards_into(r, doc.standards);
    }
  });
  // The end is checked only after a good record, so text that follows a complete document fails
  // the read as well.
  if (!ok || !r.expect_end()) return r.error();
  return doc;
}

// A generous guess of the compact text's size. Reserving it up front spares a
// large document the repeated copying and page faulting of a growing buffer,
// which otherwise costs more than writing the text itself.
std::size_t estimated_compact_size(const Doc& doc) {
  constexpr std::size_t NUMBER = 20;
  constexpr std::size_t COMPOSITION = 14 * NUMBER + 2;
  const Project& p = doc.project;
  // Only a starting size, so it need not be exact. A row with empty texts and ten oxides of
  // four-letter names counts 260 + 10 * (4 + 20 + 6) = 560.
  std::size_t n = 1500 + p.software.size();
  for (const Material& m : p.charge.materials) n += 100 + m.name.size() + 2 * COMPOSITION + m.minor.size() * 40;
  for (const PhaseEntry& e : p.phases) {
    n += 300 + 2 * COMPOSITION + e.phase.name.size() + e.choice.size() + e.domain.size();
    n += e.spots.size() * (COMPOSITION + 1) + e.minor.size() * 80;
    for (const std::string& id : e.spot_ids) n += id.size() + 3;
  }
  n += p.spec.extra.size() * 60;
  for (const SpotRow& row : doc.spots) {
    const Spot& s = row.spot;
    n += 260 + s.group.size() + s.sample.size() + s.comment.size() + s.time.size() + s.source.size();
    n += row.phase.size() + row.population.size() + row.reason.size();
    for (const OxidePair& pair : s.oxides) n += pair.first.size() + NUMBER + 6;
  }
  for (const Image& image : doc.images) {
    n += 320 + image.path.size() + image.name.size() + image.signal.size() + image.time.size();
    for (const Link& l : image.links) n += 80 + l.group.size() + l.sample.size();
  }
  for (const Decision& d : doc.decisions) n += 60 + d.spot.size() + d.image.size() + d.reason.size();
  for (const Ruler& u : doc.rulers) n += 80 + u.image.size();
  n += doc.standards.size() * (40 + COMPOSITION);
  return n;
}

void write_doc(const Doc& doc, JsonWriter& w) {
  w.begin_object();
  w.key("project");
  write_project(doc.project, w);
  w.key("spots");
  w.begin_array();
  for (const SpotRow& row : doc.spots) write_spot_row(row, w);
  w.end_array();
  w.key("images");
  w.begin_array();
  for (const Image& image : doc.images) write_image(image, w);
  w.end_array();
  w.key("decisions");
  w.begin_array();
  for (const Decision& d : doc.decisions) write_decision(d, w);
  w.end_array();
  w.key("rulers");
  w.begin_array();
  for (const Ruler& u : doc.rulers) write_ruler(u, w);
  w.end_array();
  w.key("standards");
  w.begin_array();
  for (const Standard& s : doc.standards) write_standard(s, w);
  w.end_array();
  w.end_object();
}

}  // namespace

Result<Doc> doc_from_json_str(std::string_view text) { return read_doc(JsonReader::over_text(text)); }
Result<Doc> doc_from_json_bytes(std::string_view bytes) { return read_doc(JsonReader::over_bytes(bytes)); }
Result<Doc> doc_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return read_doc(JsonReader::over_bytes(bytes));
}

std::string doc_to_json(const Doc& doc) {
  std::string text;
  doc_to_json(doc, text);
  return text;
}

void doc_to_json(const Doc& doc, std::string& text) {
  const std::size_t estimate = estimated_compact_size(doc);
  text.clear();
  // clear() keeps the memory, so a buffer more than about a quarter over the estimate is given up
  // here: a capacity of 1000 is dropped for an estimate of 700 (800 > 700) but kept for one of
  // 800.
  if (text.capacity() - text.capacity() / 5 > estimate) std::string().swap(text);
  text.reserve(estimate);
  JsonWriter w(JsonWriter::Layout::Compact, &text);
  write_doc(doc, w);
}

std::string doc_to_json_pretty(const Doc& doc) {
  // One value per line with its indentation: about two and a half times the
  // compact size.
  std::string text;
  // Multiplied before dividing, since 5 / 2 alone would round down to 2.
  text.reserve(estimated_compact_size(doc) * 5 / 2);
  JsonWriter w(JsonWriter::Layout::Pretty, &text);
  write_doc(doc, w);
  return text;
}

}  // namespace quarvel
