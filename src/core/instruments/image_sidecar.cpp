/*
 * Turns sidecar text into one calibrated Image, and position text into Link records. The lookups
 * return an optional, so a key that is absent and a number that does not parse both arrive as "no
 * value". The picture reader takes values by key, converts them and returns nothing once a
 * required one fails. The position reader cuts its text at a marker and handles the pieces one by
 * one, so a bad entry costs only itself.
 */
#include "core/instruments/image_sidecar.h"

#include "core/text.h"

namespace quarvel {

std::optional<std::string> sidecar_value(std::string_view text, std::string_view key) {
  for (std::string_view line : split_lines(text)) {
    while (!line.empty() && line.front() == '$') line.remove_prefix(1);
    // The length test must come first, as it keeps line[key.size()] in range. The blank after the
    // key stops a key from matching a longer one that begins with it.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') continue;
    return std::string(trim(line.substr(key.size() + 1)));
  }
  return std::nullopt;
}

std::optional<double> sidecar_scan_rotation(std::string_view txt) {
  const auto value = sidecar_value(txt, "SM_SCAN_ROTATION");
  return value ? parse_f64(*value) : std::nullopt;
}

std::vector<double> parse_number_list(std::string_view text) {
  std::vector<double> numbers;
  // A piece that does not parse leaves no gap: "10 mm 20" gives {10, 20}. Callers must check the
  // size before indexing.
  for (std::string_view piece : split_whitespace(text))
    if (const auto v = parse_f64(piece)) numbers.push_back(*v);
  return numbers;
}

std::optional<std::string> xml_element_text(std::string_view text, std::string_view name) {
  std::string open = "<", close = "</";
  open.append(name).append(">");
  close.append(name).append(">");
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t body = start + open.size();
  const std::size_t end = text.find(close, body);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(trim(text.substr(body, end - body)));
}

std::optional<Image> read_image_sidecar(std::string_view txt, std::optional<std::string_view> ipr) {
  // An absent ".ipr" becomes empty text, where no key is found, so the lookups below fall through
  // to the ".txt" values.
  const std::string_view ipr_text = ipr.value_or(std::string_view{});

  auto stage_text = sidecar_value(ipr_text, "XM_VIEW_IMG_STAGE_POS%0");
  if (!stage_text) stage_text = sidecar_value(txt, "CM_STAGE_POS");
  if (!stage_text) return std::nullopt;

  const auto mag_text = sidecar_value(txt, "CM_MAG");
  const auto mag = mag_text ? parse_f64(*mag_text) : std::nullopt;
  if (!mag) return std::nullopt;

  const std::string size_text = sidecar_value(txt, "CM_FULL_SIZE").value_or("1280 960");
  const std::vector<double> stage = parse_number_list(*stage_text);
  const std::vector<double> size = parse_number_list(size_text);
  // Written as !(x > 0) so that NaN is rejected too; this also keeps the divisor of the pixel size
  // above zero.
  if (stage.size() < 2 || !(*mag > 0) || size.size() < 2 || !(size[0] > 0) || !(size[1] > 0))
    return std::nullopt;
  const double width = size[0], height = size[1];

  Image image;
  image.mag = *mag;
  const auto pixel_text = sidecar_value(ipr_text, "XM_VIEW_IMG_PIXEL_SIZE%0");
  const auto pixel = pixel_text ? parse_f64(*pixel_text) : std::nullopt;
  // With width 1280 and magnification 100 the fallback gives 120000 / 128000 = 0.9375.
  image.pixel_um = pixel ? *pixel : 120000.0 / (width * *mag);

  if (const auto rotation = sidecar_scan_rotation(txt)) {
    image.rotation = *rotation;
  } else {
    const auto ipr_rotation_text = sidecar_value(ipr_text, "XM_VIEW_IMG_SCAN_ROTATION%0");
    const auto ipr_rotation = ipr_rotation_text ? parse_f64(*ipr_rotation_text) : std::nullopt;
    // The ".ipr" angle enters with its sign turned: 15 there is stored as -15.
    image.rotation = ipr_rotation ? -*ipr_rotation : 0.0;
  }

  image.stage = {stage[0], stage[1]};
  image.full = {width, height};
  image.signal = sidecar_value(txt, "CM_SIGNAL").value_or("");
  image.time = sidecar_value(txt, "CM_DATE").value_or("") + " " + sidecar_value(txt, "CM_TIME").value_or("");
  return image;
}

std::vector<Link> read_posinfo_links(std::string_view text) {
  static constexpr std::string_view MARK = "<AnalysisPositionData>";
  std::vector<Link> links;
  std::size_t at = text.find(MARK);
  while (at != std::string_view::npos) {
    const std::size_t body = at + MARK.size();
    const std::size_t next = text.find(MARK, body);
    // A piece ends at the next marker, so the element lookups below cannot pick up values of the
    // following entry.
    const std::string_view piece =
        text.substr(body, next == std::string_view::npos ? std::string_view::npos : next - body);
    // Advanced before the checks, since a continue would otherwise repeat the same entry forever.
    at = next;

    const auto data = xml_element_text(piece, "DataString");
    if (!data) continue;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Empty fields are kept, so field numbers stay fixed: "a;;b" gives three fields.
    while (true) {
      const std::size_t semi = data->find(';', start);
      fields.push_back(std::string_view(*data).substr(
          start, semi == std::string::npos ? std::string::npos : semi - start));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    if (fields.size() < 5) continue;

    Link link;
    const std::string_view folder = fields[3];
    // The last two path parts are used: "D:\G1\S2" gives sample "S2" and group "G1", while a bare
    // "S2" leaves the group empty.
    const std::size_t last = folder.find_last_of("\\/");
    if (last == std::string_view::npos) {
      link.sample = std::string(folder);
    } else {
      link.sample = std::string(folder.substr(last + 1));
      const std::string_view before = folder.substr(0, last);
      const std::size_t previous = before.find_last_of("\\/");
      link.group = std::string(previous == std::string_view::npos ? before : before.substr(previous + 1));
    }
    link.no = parse_u32(trim(fields[4])).value_or(0);
    const std::vector<double> offset =
        parse_number_list(xml_element_text(piece, "ImageOffset").value_or(""));
    if (offset.size() > 0) link.offset[0] = offset[0];
    if (offset.size() > 1) link.offset[1] = offset[1];
    links.push_back(std::move(link));
  }
  return links;
}

}  // namespace quarvel
