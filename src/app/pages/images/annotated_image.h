#pragma once
// The annotated image: the whole BSE picture as shown (with the display
// levels), its analysis points and numbers, the scale bar, the measured
// distances and a legend strip under it, as one SVG document with the picture
// embedded as PNG. Saved as it is, or rendered to PNG at the picture's size.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app.h"
#include "base/result.h"

namespace quarvel {

// The SVG text, or the message for the status line ("The picture is not
// loaded.", "picture size" or the PNG encoder's message).
Result<std::string> annotated_image_svg(const Doc& doc, std::size_t image_index, const std::optional<RgbaImage>& picture,
                                        float brightness, float contrast, bool linked_only);

// Appends one point marker: a circle (linked), a triangle (inside the field
// only) or a square (another session), outlined in the evidence colour, with
// radius r; u is the mark unit that scales the line width.
void svg_point_marker(double u, std::string& out, double x, double y, double r, SpotImageEvidence evidence);

// The image name's last path component up to its last full stop.
std::string image_stem(const std::string& name);

// Standard base64 with padding, on one line.
std::string base64(std::span<const std::uint8_t> bytes);

// The two save buttons: leave the SVG (or its PNG rendering at scale 1) in
// App.export_request for the next frame, or say in the status line why not.
void request_annotated_image(App& app, bool as_png);

}  // namespace quarvel
