/*
 * Checks which phase class is read from the free comment of an analysis point. The comment is
 * split into words of ASCII letters and digits, case is ignored, and the first word found in a
 * fixed vocabulary decides the class. The first test covers word boundaries and comments that name
 * nothing; the second goes through 55 abbreviations and names and makes sure that each resulting
 * class is a known one.
 */
#include "core/phase_id/comment_phase.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/phase_id/phase_classes.h"

namespace quarvel {
namespace {

struct CommentCase {
  std::string comment;
  // Empty when the comment must not yield a class.
  std::optional<std::string> expected;
};

TEST(PhaseFromComment, RecognisesWholeWordsOnly) {
  // Underscore, hyphen, slash and other punctuation end a word, so "Ol_1" splits into "ol" and
  // "1", while "ol2" stays one unknown word. Both bytes of the micro sign separate as well, which
  // turns "5\xC2\xB5m" into "5" and "m". Words must match whole: "olivines" is not cut back to
  // "olivine", and "feldspar" or "px" give no class.
  const CommentCase cases[] = {
      {"Ol core", "Olivine"},
      {"OL", "Olivine"},
      {"spot 12 OPX rim", "Orthopyroxene"},
      {"glass pool", "Silicate glass/melt"},
      {"melt-pocket", "Silicate glass/melt"},
      {"rim of cpx; near ol", "Clinopyroxene"},  // the first recognised word wins
      {"Ol_1", "Olivine"},
      {"x-ol", "Olivine"},
      {"ol2", std::nullopt},  // digits belong to the word
      {"2ol", std::nullopt},
      {"\xCE\xA9Ol", "Olivine"},  // a character outside ASCII separates words
      {"5\xC2\xB5m from ol", "Olivine"},
      {"liq.", "Silicate glass/melt"},
      {"garnet?", "Garnet"},
      {"Std", "Standard"},
      {"Hornblende phenocryst", "Amphibole"},
      {"CLINOPYROXENE", "Clinopyroxene"},
      {"kfs/afs", "Alkali feldspar"},
      {"feldspar", std::nullopt},
      {"px", std::nullopt},
      {"olivines", std::nullopt},
      {"hem", std::nullopt},
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"rim 3", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = phase_from_comment(c.comment);
    if (c.expected) {
      ASSERT_TRUE(got) << c.comment;
      EXPECT_EQ(*got, *c.expected) << c.comment;
    } else {
      // The streamed part runs only when the expectation fails, which means got holds a value, so
      // reading it here is valid.
      EXPECT_FALSE(got) << c.comment << " gave " << *got;
    }
  }
}

TEST(PhaseFromComment, EveryAbbreviationAndName) {
  // Several words may lead to one class: "aug", "augite" and "diopside" all mean Clinopyroxene.
  // Changing the spelling of a class name has to be done here too, since the names are compared
  // exactly.
  const std::pair<const char*, const char*> words[] = {
      {"gl", "Silicate glass/melt"}, {"ol", "Olivine"}, {"gt", "Garnet"},
      {"pl", "Plagioclase"}, {"sp", "Mg-Al spinel"}, {"mt", "Magnetite series"},
      {"rt", "Rutile"}, {"qz", "Quartz"}, {"bt", "Biotite group"}, {"ap", "Apatite"},
      {"liq", "Silicate glass/melt"}, {"opx", "Orthopyroxene"}, {"cpx", "Clinopyroxene"},
      {"aug", "Clinopyroxene"}, {"grt", "Garnet"}, {"kfs", "Alkali feldspar"},
      {"afs", "Alkali feldspar"}, {"spl", "Mg-Al spinel"}, {"chr", "Chromite/Cr-spinel"},
      {"mag", "Magnetite series"}, {"ilm", "Ilmenite"}, {"qtz", "Quartz"},
      {"amp", "Amphibole"}, {"hbl", "Amphibole"}, {"bio", "Biotite group"},
      {"phl", "Biotite group"}, {"cal", "Calcite"}, {"std", "Standard"},
      {"melt", "Silicate glass/melt"}, {"plag", "Plagioclase"}, {"amph", "Amphibole"},
      {"glass", "Silicate glass/melt"}, {"liquid", "Silicate glass/melt"},
      {"augite", "Clinopyroxene"}, {"garnet", "Garnet"}, {"spinel", "Mg-Al spinel"},
      {"rutile", "Rutile"}, {"quartz", "Quartz"}, {"olivine", "Olivine"},
      {"biotite", "Biotite group"}, {"apatite", "Apatite"}, {"calcite", "Calcite"},
      {"diopside", "Clinopyroxene"}, {"sanidine", "Alkali feldspar"},
      {"chromite", "Chromite/Cr-spinel"}, {"ilmenite", "Ilmenite"}, {"standard", "Standard"},
      {"enstatite", "Orthopyroxene"}, {"magnetite", "Magnetite series"},
      {"amphibole", "Amphibole"}, {"hornblende", "Amphibole"},
      {"phlogopite", "Biotite group"}, {"plagioclase", "Plagioclase"},
      {"orthopyroxene", "Orthopyroxene"}, {"clinopyroxene", "Clinopyroxene"},
  };
  // Notices a row lost from or added to this table by accident.
  EXPECT_EQ(std::size(words), 55u);
  for (const auto& [word, cls] : words) {
    // The brackets touch the word on both sides and must be cut off before the lookup.
    const auto got = phase_from_comment(std::string("(") + word + ")");
    ASSERT_TRUE(got) << word;
    EXPECT_EQ(*got, cls) << word;
    // A class that the class list does not know would be of no use to code that looks it up by
    // name.
    EXPECT_TRUE(find_phase_class(*got)) << *got;
  }
}

}  // namespace
}  // namespace quarvel
