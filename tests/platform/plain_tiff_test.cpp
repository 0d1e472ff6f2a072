#include "platform/plain_tiff.h"

#include <gtest/gtest.h>

#include "platform/picture_fixtures.h"

namespace quarvel {
namespace {

using testing::Bytes;
using testing::hand_tiff;
using testing::TiffEntry;

const Bytes LEVELS = {0, 10, 20, 30, 200, 210, 220, 255};  // 4 x 2

Bytes expected_grey(const Bytes& levels) {
  Bytes out;
  for (std::uint8_t v : levels) out.insert(out.end(), {v, v, v, 255});
  return out;
}

std::vector<TiffEntry> with(std::vector<TiffEntry> entries, const TiffEntry& replacement) {
  for (TiffEntry& e : entries)
    if (e.tag == replacement.tag) {
      e = replacement;
      return entries;
    }
  entries.push_back(replacement);
  return entries;
}

std::vector<TiffEntry> without(std::vector<TiffEntry> entries, std::uint16_t tag) {
  std::erase_if(entries, [&](const TiffEntry& e) { return e.tag == tag; });
  return entries;
}

TEST(PlainTiff, AcceptedLayoutsGiveTheSamePicture) {
  const auto base = testing::plain_grey_entries(4, 2);
  Bytes extended = LEVELS;
  extended.insert(extended.end(), {1, 2, 3, 4});
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases = {
      {"little-endian, one strip, no compression tag", hand_tiff(base, LEVELS)},
      {"two strips of four bytes", hand_tiff(with(with(base, {273, 4, {0, 4}, true}), {279, 4, {4, 4}}), LEVELS)},
      {"width and height as LONG", hand_tiff(with(with(base, {256, 4, {4}}), {257, 4, {2}}), LEVELS)},
      {"big-endian", hand_tiff(base, LEVELS, true)},
      {"compression 1", hand_tiff(with(base, {259, 3, {1}}), LEVELS)},
      {"strips holding more than the picture", hand_tiff(with(base, {279, 4, {12}}), extended)},
      {"entries not sorted by tag", hand_tiff({base[4], base[3], base[2], base[1], base[0]}, LEVELS)},
      {"a colour map of another length", hand_tiff(with(base, {320, 3, std::vector<std::uint32_t>(767, 0xff00)}), LEVELS)},
  };
  for (const Case& c : cases) {
    auto image = read_plain_tiff(c.file);
    ASSERT_TRUE(image.ok()) << c.name;
    EXPECT_EQ(image->width, 4u) << c.name;
    EXPECT_EQ(image->height, 2u) << c.name;
    EXPECT_EQ(image->pixels, expected_grey(LEVELS)) << c.name;
  }
}

TEST(PlainTiff, ColourMapTakesTheHighByteOfEachEntry) {
  std::vector<std::uint32_t> map(768, 0);
  map[30] = 0xff00;        // red of level 30
  map[256 + 200] = 0x80ff;  // green of level 200
  map[512 + 255] = 0x12ab;  // blue of level 255
  auto image = read_plain_tiff(hand_tiff(with(testing::plain_grey_entries(4, 2), {320, 3, map}), LEVELS));
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(Bytes(image->pixels.begin() + 12, image->pixels.begin() + 20), (Bytes{255, 0, 0, 255, 0, 0x80, 0, 255}));
  EXPECT_EQ(Bytes(image->pixels.end() - 4, image->pixels.end()), (Bytes{0, 0, 0x12, 255}));
}

TEST(PlainTiff, RefusedFiles) {
  const auto base = testing::plain_grey_entries(4, 2);
  Bytes im = hand_tiff(base, LEVELS);
  im[1] = 'M';
  Bytes mi = hand_tiff(base, LEVELS, true);
  mi[1] = 'I';
  Bytes past_end = hand_tiff(with(with(base, {273, 4, {0, 4}, true}), {279, 4, {4, 5}}), LEVELS);
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases = {
      {"IM", im},
      {"MI", mi},
      {"seven bytes", Bytes{'I', 'I', 42, 0, 8, 0, 0}},
      {"no height", hand_tiff(without(base, 257), LEVELS)},
      {"width 0", hand_tiff(with(base, {256, 3, {0}}), LEVELS)},
      {"bits per sample missing", hand_tiff(without(base, 258), LEVELS)},
      {"16 bits", hand_tiff(with(base, {258, 3, {16}}), LEVELS)},
      {"1 bit", hand_tiff(with(base, {258, 3, {1}}), LEVELS)},
      {"three samples per pixel", hand_tiff(with(base, {277, 3, {3}}), LEVELS)},
      {"compression 5", hand_tiff(with(base, {259, 3, {5}}), LEVELS)},
      {"no strip byte counts", hand_tiff(without(base, 279), LEVELS)},
      {"strips hold seven bytes", hand_tiff(with(base, {279, 4, {7}}), LEVELS)},
      // The first strip holds the whole picture, the second reaches past the end.
      {"a strip past the end", hand_tiff(with(with(base, {273, 4, {0, 4}, true}), {279, 4, {8, 8}}), LEVELS)},
      {"a strip ending one byte past the end", past_end},
      {"strip offsets outside the file", hand_tiff(with(base, {273, 4, {0xfffffff0u, 0x10, 0}}), LEVELS)},
      {"an offset and length that overflow", hand_tiff(with(with(base, {273, 4, {0xffffffffu}}), {279, 4, {8}}), LEVELS)},
  };
  for (const Case& c : cases) {
    auto image = read_plain_tiff(c.file);
    ASSERT_FALSE(image.ok()) << c.name;
    EXPECT_EQ(image.error(), "") << c.name;  // the caller shows the decoders' reason
  }
}

TEST(PlainTiff, OnlyTheStripsPairedWithLengthsAreRead) {
  // Three offsets, two lengths: the third offset, far outside the file, is never read.
  auto entries = with(with(testing::plain_grey_entries(4, 2), {273, 4, {0, 4, 0x7fffffff}, true}), {279, 4, {4, 4}});
  auto image = read_plain_tiff(hand_tiff(entries, LEVELS));
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->pixels, expected_grey(LEVELS));
}

TEST(PlainTiff, HugeOrLyingHeadersRefusedBeforeAnyAllocation) {
  // 60000 x 60000 is named in the refusal; 9000 x 9000 with 8 bytes of strips
  // is refused silently.
  auto huge = read_plain_tiff(hand_tiff(with(with(testing::plain_grey_entries(4, 2), {256, 4, {60000}}), {257, 4, {60000}}), LEVELS));
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "the picture is 60000 x 60000 pixels, more than the 100,000,000 pixels a picture may have");

  auto lying = read_plain_tiff(hand_tiff(with(with(testing::plain_grey_entries(4, 2), {256, 4, {9000}}), {257, 4, {9000}}), LEVELS));
  ASSERT_FALSE(lying.ok());
  EXPECT_EQ(lying.error(), "");

  // A million strip entries that all name the same 64 bytes: the picture of
  // 8 x 8 is copied once, not a million times.
  std::vector<std::uint32_t> offsets(1'000'000, 0), lengths(1'000'000, 64);
  Bytes levels(64);
  for (int i = 0; i < 64; ++i) levels[i] = static_cast<std::uint8_t>(3 * i);
  auto many = read_plain_tiff(hand_tiff({{256, 3, {8}}, {257, 3, {8}}, {258, 3, {8}}, {273, 4, offsets, true},
                                         {279, 4, lengths}},
                                        levels));
  ASSERT_TRUE(many.ok());
  EXPECT_EQ(many->pixels, expected_grey(levels));
}

TEST(PlainTiff, TagValues) {
  // Width twice (the first counts), a SHORT pair held in the entry, a LONG
  // list stored elsewhere, an empty tag, and one whose values lie outside the file.
  Bytes file = hand_tiff({{256, 3, {7}},
                          {256, 3, {9}},
                          {300, 3, {1, 2}},
                          {301, 4, {5, 6, 70000}},
                          {302, 4, {}},
                          {303, 4, {1, 2, 3, 4, 5, 6, 7, 8}}},
                         {});
  // Point tag 303's values past the end: its offset field sits in the sixth entry.
  const std::size_t entry303 = 8 + 2 + 5 * 12;
  file[entry303 + 8] = 0xf0;
  const TiffSource tiff{file, true, 8};
  EXPECT_EQ(tiff_tag_values(tiff, 256), (std::vector<std::uint64_t>{7}));
  EXPECT_EQ(tiff_tag_values(tiff, 300), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(tiff_tag_values(tiff, 301), (std::vector<std::uint64_t>{5, 6, 70000}));
  EXPECT_EQ(tiff_tag_values(tiff, 302), std::vector<std::uint64_t>{});
  EXPECT_EQ(tiff_tag_values(tiff, 303), std::nullopt);
  EXPECT_EQ(tiff_tag_values(tiff, 400), std::nullopt);
  EXPECT_EQ(tiff_samples_per_pixel(tiff), 1u);
  // A count of four billion values is refused from the file's size, not read.
  Bytes counted = hand_tiff({{277, 4, {3}}}, {});
  EXPECT_EQ(tiff_samples_per_pixel({counted, true, 8}), 3u);
  counted[8 + 2 + 4] = 0xff, counted[8 + 2 + 5] = 0xff, counted[8 + 2 + 6] = 0xff, counted[8 + 2 + 7] = 0xff;
  EXPECT_EQ(tiff_tag_values({counted, true, 8}, 277), std::nullopt);
  EXPECT_EQ(tiff_samples_per_pixel({counted, true, 8}), 1u);
  // A directory offset past the end, and an entry count larger than the file holds.
  EXPECT_EQ(tiff_tag_values({file, true, 5000}, 256), std::nullopt);
  Bytes short_dir = {'I', 'I', 42, 0, 8, 0, 0, 0, 50, 0, 0x11, 0x01};
  EXPECT_EQ(tiff_tag_values({short_dir, true, 8}, 256), std::nullopt);
}

}  // namespace
}  // namespace quarvel
