#pragma once
// Readers of the calibration sidecars (".txt", optional ".ipr") that come with
// each BSE picture, and of the "_PosInfo.xml" position file that names the
// analysis points acquired on a picture.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/instruments/image.h"

namespace quarvel {

// The value of `key` in a sidecar: the first line that, after its leading
// dollar signs, begins with the key and one blank; the rest of the line, trimmed.
std::optional<std::string> sidecar_value(std::string_view text, std::string_view key);
// SM_SCAN_ROTATION of a ".txt" sidecar, when it reads as a number.
std::optional<double> sidecar_scan_rotation(std::string_view txt);
// Every white-space separated piece that reads as a number, in order.
std::vector<double> parse_number_list(std::string_view text);
// The trimmed text between the first <name> and the next </name>.
std::optional<std::string> xml_element_text(std::string_view text, std::string_view name);

// The calibrated picture described by the sidecars, or nothing when they give
// no stage position, no positive magnification or no positive frame size.
// `path`, `name` and `links` are left empty for the caller.
std::optional<Image> read_image_sidecar(std::string_view txt, std::optional<std::string_view> ipr);
// The points a position file names, in file order; entries it cannot use are skipped.
std::vector<Link> read_posinfo_links(std::string_view text);

}  // namespace quarvel
