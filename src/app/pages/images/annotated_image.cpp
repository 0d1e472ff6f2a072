/*
 * Builds the annotated picture as SVG text, appended piece by piece to one string, and puts it in
 * the export slot. SVG paints later elements over earlier ones, so the order is white ground,
 * picture, points, scale bar and rulers, then the legend strip. Positions are in picture pixels,
 * while marks and lettering are sized in the unit u, which grows with the picture's width. The
 * points drawn decide which legend entries appear.
 */
#include "app/pages/images/annotated_image.h"

#include <cmath>

#include "app/pages/images/grey_levels.h"
#include "app/pages/images/image_geometry.h"
#include "app/pages/images/image_points.h"
#include "core/text.h"
#include "exports/figure.h"
#include "platform/image_decode.h"

namespace quarvel {
namespace {

constexpr const char* FONT = "Arial, Helvetica, sans-serif";

std::string one(double v) { return fmt_fixed(v, 1); }
std::string two(double v) { return fmt_fixed(v, 2); }

const char* evidence_colour(SpotImageEvidence evidence) {
  switch (evidence) {
    case SpotImageEvidence::LinkedInside: return "#5ae66e";
    case SpotImageEvidence::Inside: return "#ffd73c";
    default: return "#96a0af";
  }
}

// Attribute by attribute, in the order written.
struct Element {
  // The caller's string is written directly, so a start tag stays open until close(), text() or a
  // plain '>' ends it. Nothing else may be appended to that string in between.
  std::string& out;
  Element(std::string& o, const char* name) : out(o) { out += '<'; out += name; }
  // Values go in unescaped, as does the content in text(). Callers pass numbers and fixed strings,
  // and put names and labels through escape_xml first.
  Element& attr(const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
    return *this;
  }
  void close() { out += "/>"; }
  // The element does not remember its name, so `name` must repeat the one given to the constructor
  // or the tags will not match.
  void text(const std::string& content, const char* name) {
    out += '>';
    out += content;
    out += "</";
    out += name;
    out += '>';
  }
};

std::string last_component(const std::string& name) {
  const auto slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// The folders are cut off first, so that a full stop in a folder name is not taken for the
// extension: "a.b/site3" gives "site3", and so does "a.b/site3.tif".
std::string image_stem(const std::string& name) {
  const std::string last = last_component(name);
  const auto dot = last.find_last_of('.');
  return dot == std::string::npos ? last : last.substr(0, dot);
}

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes make 24 bits, read as four 6-bit indices. The bytes 1, 2, 3 give 0, 16, 8, 3,
    // which is "AQID".
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
    out += ALPHABET[v & 63];
  }
  if (i < bytes.size()) {
    const bool two_left = i + 1 < bytes.size();
    // One or two bytes remain, and the missing ones count as zero bits. A last byte 1 gives
    // "AQ==", and the last bytes 1, 2 give "AQI=".
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (two_left ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += two_left ? ALPHABET[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void svg_point_marker(double u, std::string& out, double x, double y, double r, SpotImageEvidence evidence) {
  const std::string colour = evidence_colour(evidence);
  if (evidence == SpotImageEvidence::Inside) {
    // SVG y grows downwards, so the tip is at y - 1.25 r. With the centre at (100, 100) and r = 6
    // the corners are (100, 92.5), (106.6, 105.1) and (93.4, 105.1).
    const std::string corners = one(x) + "," + one(y - 1.25 * r) + " " + one(x + 1.1 * r) + "," + one(y + 0.85 * r) +
                                " " + one(x - 1.1 * r) + "," + one(y + 0.85 * r);
    Element(out, "polygon").attr("points", corners).attr("fill", "none").attr("stroke", colour)
        .attr("stroke-width", two(1.8 * u)).close();
  } else if (evidence == SpotImageEvidence::InsideOtherSession) {
    Element(out, "rect").attr("x", one(x - r)).attr("y", one(y - r)).attr("width", one(2 * r))
        .attr("height", one(2 * r)).attr("fill", "none").attr("stroke", colour).attr("stroke-width", two(1.8 * u))
        .close();
  } else {
    Element(out, "circle").attr("cx", one(x)).attr("cy", one(y)).attr("r", one(r)).attr("fill", "none")
        .attr("stroke", colour).attr("stroke-width", two(1.8 * u)).close();
  }
}

Result<std::string> annotated_image_svg(const Doc& doc, std::size_t image_index, const std::optional<RgbaImage>& picture,
                                        float brightness, float contrast, bool linked_only) {
  if (!picture || image_index >= doc.images.size()) return Error{std::string("The picture is not loaded.")};
  const Image& image = doc.images[image_index];
  const std::uint32_t w = picture->width, h = picture->height;
  RgbaImage shown{w, h, adjust_grey_levels(picture->pixels, brightness, contrast)};
  // The buffer length may disagree with the stated size. Too few bytes are refused and surplus
  // ones are cut off, so the encoder gets exactly four bytes per pixel. Widening w first keeps the
  // product out of 32-bit arithmetic.
  if (shown.pixels.size() < std::size_t{w} * h * 4) return Error{std::string("picture size")};
  shown.pixels.resize(std::size_t{w} * h * 4);
  auto png = encode_png_rgba(shown);
  if (!png) return Error{png.error()};

  const double W = w, H = h;
  // One unit is a thousandth of the width, but at least half a pixel: a picture 2000 wide gives 2,
  // one 400 wide gives 0.5.
  const double u = std::max(W / 1000.0, 0.5);
  const double Ht = H + 58.0 * u;
  // The height of the image field in picture pixels, from the proportions in `full`: a width of
  // 1024 with 1280 x 960 gives 768. Picture rows below that do not belong to the field. Zero over
  // zero gives NaN, which std::min would pass through, hence the separate test.
  const double ratio = W * image.full[1] / image.full[0];
  const double Hf = std::isnan(ratio) ? H : std::min(ratio, H);
  // Micrometres per picture pixel: 1280 field pixels of 0.5 shown 1024 wide give 0.625.
  const double s = image.full[0] * image.pixel_um / W;

  std::string out;
  Element(out, "svg").attr("xmlns", "http://www.w3.org/2000/svg").attr("xmlns:xlink", "http://www.w3.org/1999/xlink")
      .attr("width", fmt_plain(W)).attr("height", fmt_plain(Ht)).attr("viewBox", "0 0 " + fmt_plain(W) + " " + fmt_plain(Ht));
  // Ends only the start tag; the root element stays open for everything that follows until
  // "</svg>" is appended.
  out += '>';
  Element(out, "rect").attr("width", fmt_plain(W)).attr("height", fmt_plain(Ht)).attr("fill", "#ffffff").close();
  Element(out, "image").attr("width", fmt_plain(W)).attr("height", fmt_plain(H))
      .attr("xlink:href", "data:image/png;base64," + base64(*png)).close();

  const std::vector<ImagePoint> points = image_points(doc, image, linked_only, std::nullopt);
  bool present[3] = {false, false, false};
  for (const ImagePoint& p : points) {
    // Point places are fractions of the field, so y is scaled by Hf and not by the full picture
    // height.
    const double x = p.fx * W, y = p.fy * Hf;
    if (p.verdict == Verdict::Confirmed) {
      Element(out, "circle").attr("cx", one(x)).attr("cy", one(y)).attr("r", one(11 * u)).attr("fill", "none")
          .attr("stroke", "#ffffff").attr("stroke-width", two(1.5 * u)).close();
    }
    svg_point_marker(u, out, x, y, 6 * u, p.evidence);
    // paint-order puts the black outline beneath the fill, so the number keeps its full strokes
    // and still stands out on a bright picture.
    Element(out, "text").attr("x", one(x + 8 * u)).attr("y", one(y - 6 * u)).attr("font-family", FONT)
        .attr("font-size", one(15 * u)).attr("fill", evidence_colour(p.evidence)).attr("stroke", "#000000")
        .attr("stroke-width", two(2.5 * u)).attr("paint-order", "stroke")
        .text(std::to_string(doc.spots[p.row].spot.no), "text");
    // The slots follow the order of KINDS and LEGEND below; the three must be changed together.
    present[p.evidence == SpotImageEvidence::LinkedInside ? 0 : p.evidence == SpotImageEvidence::Inside ? 1 : 2] = true;
  }

  // Bar and rulers both need the scale, so without a positive finite one neither is drawn.
  if (std::isfinite(s) && s > 0) {
    const ScaleBar bar = nice_scale_bar(0.16 * W * s);
    // Back from micrometres to picture pixels: a bar of 50 at s = 0.5 is drawn 100 long.
    const double L = bar.length_um / s;
    Element(out, "rect").attr("x", one(12 * u)).attr("y", one(Hf - 50 * u)).attr("width", one(L + 20 * u))
        .attr("height", one(40 * u)).attr("rx", one(4 * u)).attr("fill", "#000000").attr("fill-opacity", "0.67").close();
    Element(out, "line").attr("x1", one(22 * u)).attr("x2", one(22 * u + L)).attr("y1", one(Hf - 20 * u))
        .attr("y2", one(Hf - 20 * u)).attr("stroke", "#ffffff").attr("stroke-width", one(4 * u)).close();
    Element(out, "text").attr("x", one(22 * u + L / 2)).attr("y", one(Hf - 28 * u)).attr("font-family", FONT)
        .attr("font-size", one(16 * u)).attr("fill", "#ffffff").attr("text-anchor", "middle")
        .text(escape_xml(bar.label), "text");
    // Counts this image's rulers alone, so the numbers start at 1 on each picture.
    int k = 0;
    for (const Ruler& ruler : doc.rulers) {
      if (ruler.image != image.name) continue;
      ++k;
      const auto& a = ruler.a;
      const auto& b = ruler.b;
      // The wide black line goes first and the narrow white one over it, which leaves a dark edge
      // of 1.3 u on both sides.
      for (const auto& [stroke, width] : {std::pair{"#000000", 5.0}, std::pair{"#ffffff", 2.4}}) {
        Element line(out, "line");
        // Ruler ends are already in picture pixels and, unlike the points, are not scaled by W and
        // Hf.
        line.attr("x1", one(a[0])).attr("y1", one(a[1])).attr("x2", one(b[0])).attr("y2", one(b[1]))
            .attr("stroke", stroke).attr("stroke-width", two(width * u));
        if (width == 5.0) line.attr("stroke-linecap", "round");
        line.close();
      }
      const double length = static_cast<double>(picture_distance(a, b)) * s;
      Element(out, "text").attr("x", one((static_cast<double>(a[0]) + b[0]) / 2))
          .attr("y", one((static_cast<double>(a[1]) + b[1]) / 2 - 9 * u)).attr("font-family", FONT)
          .attr("font-size", one(16 * u)).attr("fill", "#ffffff").attr("stroke", "#000000")
          .attr("stroke-width", two(3 * u)).attr("paint-order", "stroke").attr("text-anchor", "middle")
          .text(std::to_string(k) + ": " + escape_xml(length_label(length)), "text");
    }
  }

  static constexpr SpotImageEvidence KINDS[3] = {SpotImageEvidence::LinkedInside, SpotImageEvidence::Inside,
                                                 SpotImageEvidence::InsideOtherSession};
  static constexpr const char* LEGEND[3] = {"linked by the position file", "inside the field only",
                                            "in the field, other session"};
  double x = 20 * u;
  const double y = H + 29 * u;
  for (int i = 0; i < 3; ++i) {
    if (!present[i]) continue;
    svg_point_marker(u, out, x, y, 6 * u, KINDS[i]);
    Element(out, "text").attr("x", one(x + 12 * u)).attr("y", one(y + 5 * u)).attr("font-family", FONT)
        .attr("font-size", one(15 * u)).attr("fill", "#111111").text(LEGEND[i], "text");
    // The text width cannot be measured here, so it is estimated at 7.6 u a character plus a gap
    // of 24 u. The 21 characters of "inside the field only" advance x by 183.6 u. Absent kinds
    // leave no gap.
    x += (static_cast<double>(std::string_view(LEGEND[i]).size()) * 7.6 + 24) * u;
  }
  Element(out, "text").attr("x", one(W - 16 * u)).attr("y", one(H + 34 * u)).attr("font-family", FONT)
      .attr("font-size", one(15 * u)).attr("fill", "#111111").attr("text-anchor", "end")
      .text(escape_xml(last_component(image.name)) + "  x" + fmt_plain(image.mag), "text");
  out += "</svg>";
  return out;
}

void request_annotated_image(App& app, bool as_png) {
  if (app.current_image >= app.doc.images.size()) return;
  const std::string stem = image_stem(app.doc.images[app.current_image].name);
  auto svg = annotated_image_svg(app.doc, app.current_image, app.picture, app.brightness, app.contrast, app.linked_only);
  // On failure the message goes to the status line and a request already in the slot stays as it
  // was.
  if (!svg) {
    app.status = svg.error();
    return;
  }
  if (as_png) {
    app.export_request = RenderPng{std::move(*svg), stem + "_annotated.png", 1.0f};
  } else {
    app.export_request = SaveBytes{stem + "_annotated.svg", std::vector<std::uint8_t>(svg->begin(), svg->end())};
  }
}

}  // namespace quarvel
