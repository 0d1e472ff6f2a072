#pragma once
// The JSON form of the analysis and image records of the document: SpotRow
// with its Spot, Image with its Links, Decision, Ruler and Standard. Readers
// follow the same rules as those of the project records (object or array
// form, the reader left directly after the value, the reader's message on a
// fault); writers write every member in declaration order.
#include <vector>

#include "core/balance/composition.h"
#include "core/instruments/image.h"
#include "base/result.h"
#include "document/doc.h"
#include "json/reader.h"
#include "json/writer.h"

namespace quarvel {

Result<Spot> read_spot(JsonReader& r);
Result<std::vector<SpotRow>> read_spot_rows(JsonReader& r);
Result<std::vector<Image>> read_images(JsonReader& r);
Result<std::vector<Link>> read_links(JsonReader& r);
Result<std::vector<Decision>> read_decisions(JsonReader& r);
Result<std::vector<Ruler>> read_rulers(JsonReader& r);
Result<std::vector<Standard>> read_standards(JsonReader& r);

// The same, filling a list the caller owns (used by the document reader).
bool read_spot_rows_into(JsonReader& r, std::vector<SpotRow>& out);
bool read_images_into(JsonReader& r, std::vector<Image>& out);
bool read_decisions_into(JsonReader& r, std::vector<Decision>& out);
bool read_rulers_into(JsonReader& r, std::vector<Ruler>& out);
bool read_standards_into(JsonReader& r, std::vector<Standard>& out);

void write_spot_row(const SpotRow& row, JsonWriter& w);
void write_image(const Image& image, JsonWriter& w);
void write_decision(const Decision& decision, JsonWriter& w);
void write_ruler(const Ruler& ruler, JsonWriter& w);
void write_standard(const Standard& standard, JsonWriter& w);

}  // namespace quarvel
