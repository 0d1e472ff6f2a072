/*
 * Scans a comment from left to right, cutting it into lower-case words, and returns the class of
 * the first word found in a fixed table. Unknown words are passed over. The result views string
 * literals, so it stays valid after the comment is gone.
 */
#include "core/phase_id/comment_phase.h"

#include <array>
#include <string>
#include <utility>

namespace quarvel {
namespace {

// Must match the name in PHASE_CLASSES byte for byte, because find_phase_class compares exactly;
// the same holds for the class names in the table.
constexpr std::string_view GLASS = "Silicate glass/melt";

// Lower-case words and the class each stands for. Plurals and other forms
// (olivines, px, fsp) are deliberately absent: the table never guesses.
constexpr std::array<std::pair<std::string_view, std::string_view>, 55> WORDS = {{
    {"gl", GLASS},
    {"ol", "Olivine"},
    {"gt", "Garnet"},
    {"pl", "Plagioclase"},
    {"sp", "Mg-Al spinel"},
    {"mt", "Magnetite series"},
    {"rt", "Rutile"},
    {"qz", "Quartz"},
    {"bt", "Biotite group"},
    {"ap", "Apatite"},
    {"liq", GLASS},
    {"opx", "Orthopyroxene"},
    {"cpx", "Clinopyroxene"},
    {"aug", "Clinopyroxene"},
    {"grt", "Garnet"},
    {"kfs", "Alkali feldspar"},
    {"afs", "Alkali feldspar"},
    {"spl", "Mg-Al spinel"},
    {"chr", "Chromite/Cr-spinel"},
    {"mag", "Magnetite series"},
    {"ilm", "Ilmenite"},
    {"qtz", "Quartz"},
    {"amp", "Amphibole"},
    {"hbl", "Amphibole"},
    {"bio", "Biotite group"},
    {"phl", "Biotite group"},
    {"cal", "Calcite"},
    {"std", "Standard"},
    {"melt", GLASS},
    {"plag", "Plagioclase"},
    {"amph", "Amphibole"},
    {"glass", GLASS},
    {"liquid", GLASS},
    {"augite", "Clinopyroxene"},
    {"garnet", "Garnet"},
    {"spinel", "Mg-Al spinel"},
    {"rutile", "Rutile"},
    {"quartz", "Quartz"},
    {"olivine", "Olivine"},
    {"biotite", "Biotite group"},
    {"apatite", "Apatite"},
    {"calcite", "Calcite"},
    {"diopside", "Clinopyroxene"},
    {"sanidine", "Alkali feldspar"},
    {"chromite", "Chromite/Cr-spinel"},
    {"ilmenite", "Ilmenite"},
    {"standard", "Standard"},
    {"enstatite", "Orthopyroxene"},
    {"magnetite", "Magnetite series"},
    {"amphibole", "Amphibole"},
    {"hornblende", "Amphibole"},
    {"phlogopite", "Biotite group"},
    {"plagioclase", "Plagioclase"},
    {"orthopyroxene", "Orthopyroxene"},
    {"clinopyroxene", "Clinopyroxene"},
}};

// Digits belong to words: "ol1" is one word and matches nothing, while "ol-1" is cut at the hyphen
// and gives Olivine.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The words in the table are distinct, so their order does not affect the result.
std::optional<std::string_view> class_of_word(std::string_view word) {
  for (const auto& [w, cls] : WORDS)
    if (w == word) return cls;
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> phase_from_comment(std::string_view comment) {
  // Bytes outside ASCII (parts of µ, Ω, ...) are separators like punctuation,
  // so the UTF-8 text can be cut byte by byte.
  std::string word;
  // Runs one step past the end so that a word ending the comment is looked up by the same branch;
  // the size test must come before comment[i].
  for (std::size_t i = 0; i <= comment.size(); ++i) {
    if (i < comment.size() && is_word_char(comment[i])) {
      word.push_back(lower(comment[i]));
      continue;
    }
    if (!word.empty()) {
      // In "rim ol in glass", "rim" is unknown and cleared, "ol" returns Olivine, and "glass" is
      // never reached.
      if (auto cls = class_of_word(word)) return cls;
      word.clear();
    }
  }
  return std::nullopt;
}

}  // namespace quarvel
