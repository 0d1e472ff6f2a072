#pragma once
// One calibrated BSE picture, the analysis points its position file names, and
// how an analysis relates to a picture.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {

struct Link {
  std::string group;
  std::string sample;
  std::uint32_t no = 0;
  std::array<double, 2> offset{0.0, 0.0};
  bool operator==(const Link&) const = default;
};

struct Image {
  std::string path;
  std::string name;
  double mag = 0.0;
  double pixel_um = 0.0;
  double rotation = 0.0;
  std::array<double, 2> stage{0.0, 0.0};
  std::array<double, 2> full{0.0, 0.0};
  std::string signal;
  std::string time;
  std::vector<Link> links;
  bool flip_x = false;
  bool flip_y = false;
  bool reverse_rotation = false;
  bool ignore_rotation = false;
  bool operator==(const Image&) const = default;
};

enum class SpotImageEvidence : std::uint8_t {
  LinkedInside,
  Inside,
  LinkedOutside,
  InsideOtherSession,
  Outside,
  NoMetadata,
};

}  // namespace quarvel
