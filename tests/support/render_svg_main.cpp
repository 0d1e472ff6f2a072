// render-svg IN.svg OUT.png SCALE: renders an SVG file to a PNG file in a
// process of its own, so that a test can start it with the system's font
// folders hidden. Exit status 0 when written, else 1 with the reason on
// standard error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/svg_raster.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: render-svg IN.svg OUT.png SCALE\n", stderr);
    return 1;
  }
  const auto svg = quarvel::read_regular_file(argv[1]);
  if (!svg) {
    std::fprintf(stderr, "%s\n", svg.error().c_str());
    return 1;
  }
  const auto png = quarvel::render_svg_png(*svg, std::strtof(argv[3], nullptr));
  if (!png) {
    std::fprintf(stderr, "%s\n", png.error().c_str());
    return 1;
  }
  const auto written = quarvel::write_file_whole(argv[2], *png);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
