// libFuzzer entry: every input goes through the picture decoders and the
// plain TIFF reader, the two paths the Images page hands file bytes to.
// Built and run by scripts/fuzz.sh, outside the test suite.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image_decode.h"
#include "platform/plain_tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto decoded = quarvel::decode_image_bytes(bytes);
  if (decoded.ok() && decoded->pixels.size() != std::size_t{decoded->width} * decoded->height * 4) __builtin_trap();
  if (!decoded.ok() && decoded.error().empty()) __builtin_trap();  // every refusal has a reason
  auto plain = quarvel::read_plain_tiff(bytes);
  if (plain.ok() && plain->pixels.size() != std::size_t{plain->width} * plain->height * 4) __builtin_trap();
  return 0;
}
