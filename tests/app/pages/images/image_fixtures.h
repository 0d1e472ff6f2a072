#pragma once
// A calibrated image and analyses placed on it at chosen places of its field,
// for the Images page tests.
#include <string>

#include "document/doc.h"

namespace quarvel::testing {

inline constexpr const char* IMAGE_TIME = "2024/03/01 09:00:00";
inline constexpr const char* SAME_SESSION = "2024/03/01 10:00:00";
inline constexpr const char* OTHER_SESSION = "2024/03/03 10:00:00";

// An image of a field of full[0] x full[1] pixels of pixel_um, centred on the
// stage at (0, 0), no scan rotation.
inline Image field_image(const std::string& name, double width = 400, double height = 300, double pixel_um = 0.5) {
  Image image;
  image.path = "/pictures/" + name;
  image.name = name;
  image.mag = 1500;
  image.pixel_um = pixel_um;
  image.full = {width, height};
  image.time = IMAGE_TIME;
  return image;
}

// An analysis that lands at (fx, fy) of the image's field (without rotation
// or mirrors): image x runs against stage X, image y with stage Y.
inline SpotRow spot_at(const Image& image, std::uint32_t no, double fx, double fy, const char* time = SAME_SESSION,
                       const std::string& sample = "R1") {
  SpotRow row;
  row.phase = "Unidentified";
  row.spot.sample = sample;
  row.spot.no = no;
  row.spot.total = 99.5;
  row.spot.time = time;
  const double dx = -(fx - 0.5) * image.pixel_um * image.full[0];
  const double dy = (fy - 0.5) * image.pixel_um * image.full[1];
  row.spot.stage = std::array<double, 3>{image.stage[0] + dx / 1000.0, image.stage[1] + dy / 1000.0, 11.0};
  return row;
}

inline void link(Image& image, const SpotRow& row) { image.links.push_back(Link{"", row.spot.sample, row.spot.no, {}}); }

}  // namespace quarvel::testing
