/*
 * Hands out views of the embedded font arrays. A span does not own its bytes, so nothing is copied
 * and callers must not free them.
 */
#include "platform/fonts.h"

#include "embedded/dejavu_sans_ttf.h"
#include "embedded/liberation_sans_bold_ttf.h"
#include "embedded/liberation_sans_regular_ttf.h"

namespace quarvel {

std::span<const std::uint8_t> ui_regular_font() {
  return {liberation_sans_regular_ttf, liberation_sans_regular_ttf_size};
}

std::span<const std::uint8_t> ui_bold_font() { return {liberation_sans_bold_ttf, liberation_sans_bold_ttf_size}; }

std::span<const std::uint8_t> ui_fallback_font() { return {dejavu_sans_ttf, dejavu_sans_ttf_size}; }

}  // namespace quarvel
