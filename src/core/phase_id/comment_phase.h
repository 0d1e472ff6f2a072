#pragma once
// Recognises a phase named in an analysis comment ("ol core", "Cpx rim 2",
// "glass pool"): operators often type the phase at the instrument.
#include <optional>
#include <string_view>

namespace quarvel {

// The phase class that the first recognised word of the comment stands for,
// spelled exactly as in PHASE_CLASSES (static text), or nothing. Only common
// petrographic abbreviations and full English mineral names are known; a word
// must match whole, ASCII case-insensitively.
std::optional<std::string_view> phase_from_comment(std::string_view comment);

}  // namespace quarvel
