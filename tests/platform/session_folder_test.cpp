/*
 * Tests the import of a session folder, which appends analysis spots and pictures to two lists,
 * and the file reader that refuses anything but regular files. Two tests use prepared folders
 * under the test data directory; others build small trees in a ScratchFolder, including links and
 * FIFOs that are awkward to keep as test data. The import returns no status, so its outcome is
 * judged by the lists alone. The reader's tests compare exact error texts, and the check that does
 * not read must give the same ones.
 */
#include "platform/session_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "platform/file_read.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

const std::string DATA = QUARVEL_TEST_DATA_DIR;

// A scratch folder removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp replaces the X's inside this string, so it has to be modifiable, and it holds the
    // real folder name only after the call.
    std::string pattern = (fs::temp_directory_path() / "quarvel-session-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    // The overload taking an error code does not throw for a failed removal, which would be fatal
    // in a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Creates missing parent folders first. The stream is a temporary, so the file is flushed and
  // closed when the statement ends and can be imported at once. Binary mode keeps the bytes as
  // given.
  void write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

// Looks pictures up by name so that tests need not rely on the order of the list. The pointer goes
// into the vector and is valid only until that changes; null means no such picture.
const Image* find_image(const std::vector<Image>& images, const std::string& name) {
  for (const Image& image : images)
    if (image.name == name) return &image;
  return nullptr;
}

const std::string SIDECAR = "$CM_MAG 200\n$CM_STAGE_POS 10.0 20.0\n";
// ELEM and WT belong together: the leading 1 and 2 are the spot numbers the tests expect, and a
// folder yields spots only when it has both files.
const std::string ELEM = "1 2 SiO2 MgO\n2 2 SiO2 MgO\n";
const std::string WT = "1 2 40 45 85\n2 2 41 44 85\n";

TEST(ImportSessionFolder, DemoSession) {
  std::vector<Spot> spots;
  std::vector<Image> images;
  import_session_folder(DATA + "/session_demo", spots, images);

  ASSERT_EQ(images.size(), 1u);  // notes.txt has no picture of its stem
  const Image& image = images[0];
  EXPECT_EQ(image.name, "session_demo/image001.png");
  EXPECT_EQ(image.path, DATA + "/session_demo/image001.png");
  EXPECT_EQ(image.mag, 200.0);
  // Equal to 120000 / (1280 * 200), the same arithmetic as in the messy session below but at
  // magnification 200. The value is 15/32, which a double holds exactly, so plain equality works.
  EXPECT_EQ(image.pixel_um, 0.46875);
  EXPECT_EQ(image.time, "2026/01/15 09:50:00");
  ASSERT_EQ(image.links.size(), 25u);
  EXPECT_EQ(image.links[0], (Link{"DEMO", "DEMO_0001_QNT", 1, {0.0, 0.0}}));

  ASSERT_EQ(spots.size(), 25u);
  for (std::size_t i = 0; i < spots.size(); ++i) {
    EXPECT_EQ(spots[i].no, i + 1);
    EXPECT_EQ(spots[i].group, "DEMO");
    EXPECT_EQ(spots[i].sample, "DEMO_0001_QNT");
    EXPECT_EQ(spots[i].source, DATA + "/session_demo/DEMO_0001_QNT");
  }
  EXPECT_EQ(spots[0].time, "2026/01/15 10:01:00");
  EXPECT_EQ(spots[24].comment, "ol rim?");
}

TEST(ImportSessionFolder, NamesMatchIgnoringCaseAndBadFilesArePassedOver) {
  std::vector<Spot> spots(1);  // what the lists already hold stays
  std::vector<Image> images;
  import_session_folder(DATA + "/session_messy", spots, images);

  // The folder's faulty files must neither add entries here nor stop the rest from being imported.
  ASSERT_EQ(images.size(), 2u);
  const Image* first = find_image(images, "session_messy/bse_01.Png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->path, DATA + "/session_messy/bse_01.Png");
  EXPECT_EQ(first->stage, (std::array<double, 2>{1.0, 2.0}));  // from the .ipr
  EXPECT_EQ(first->pixel_um, 0.5);
  EXPECT_EQ(first->rotation, -30.0);
  EXPECT_EQ(first->full, (std::array<double, 2>{640.0, 480.0}));
  EXPECT_EQ(first->time, "2026/01/15 ");
  EXPECT_EQ(first->links, (std::vector<Link>{{"", "session_messy", 1, {12.5, -3.0}},
                                             {"A", "session_messy", 4, {0.0, 0.0}}}));

  const Image* second = find_image(images, "session_messy/BSE_02.bmp");  // bmp wins over png
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->rotation, 12.5);
  EXPECT_EQ(second->full, (std::array<double, 2>{1280.0, 960.0}));
  // Comes to 0.09375, worked out from the full width of 1280 and a magnification of 1000.
  EXPECT_EQ(second->pixel_um, 120000.0 / (1280.0 * 1000.0));
  EXPECT_TRUE(second->links.empty());

  ASSERT_EQ(spots.size(), 4u);
  // The entry that was there before the call is untouched, so the imported spots start at index 1.
  EXPECT_EQ(spots[0], Spot{});
  EXPECT_EQ(spots[1].no, 1u);
  EXPECT_EQ(spots[1].sample, "session_messy");  // no stg.qnt: the folder names the sample
  EXPECT_EQ(spots[1].group, "");
  EXPECT_EQ(spots[1].comment, "ol crack");
  EXPECT_EQ(spots[1].oxides, (std::vector<OxidePair>{{"SiO2", 40.1}, {"MgO", 45.2}, {"FeO", 14.0}}));
  // The imported numbers run 1, 3, 4: they come from the files and are not positions in the list.
  EXPECT_EQ(spots[2].no, 3u);
  // NaN is unequal even to itself, so a missing value has to be tested with isnan and not by
  // comparing the spot.
  EXPECT_TRUE(std::isnan(spots[2].oxides[1].second));
  EXPECT_TRUE(std::isnan(spots[2].total));
  EXPECT_EQ(spots[3].no, 4u);
  EXPECT_EQ(spots[3].comment, "");
  EXPECT_EQ(spots[3].time, "2026/01/15 10:04:00");
  EXPECT_EQ(spots[3].source, DATA + "/session_messy");
}

TEST(ImportSessionFolder, OwnAnalysesBeforeSubfoldersAndAnyFolderName) {
  ScratchFolder scratch;
  scratch.write("elem.qnt", ELEM);
  scratch.write("wt.qnt", WT);
  // The subfolders use the numbers 7 and 8 so their spots can be told from the folder's own 1 and
  // 2. Their sum is 15 whichever folder is read first.
  scratch.write("first/ELEM.qnt", "7 2 SiO2 MgO\n");
  scratch.write("first/wt.QNT", "7 2 40 45 85\n");
  scratch.write("second/elem.qnt", "8 2 SiO2 MgO\n");
  scratch.write("second/wt.qnt", "8 2 40 45 85\n");
  // This folder repeats the numbers 1 and 2 but has no wt.qnt. If its analyses were taken anyway,
  // there would be more than four spots.
  scratch.write("only_elem/elem.qnt", ELEM);
  scratch.write("only_elem/p.txt", SIDECAR);
  // The picture file is empty yet still listed, so the import does not need to decode it.
  scratch.write("only_elem/p.tif", "");
  std::vector<Spot> spots;
  std::vector<Image> images;
  import_session_folder(scratch.path().string(), spots, images);
  ASSERT_EQ(spots.size(), 4u);
  EXPECT_EQ(spots[0].no, 1u);
  EXPECT_EQ(spots[1].no, 2u);
  EXPECT_EQ(spots[0].sample, scratch.path().filename().string());
  // The order of sibling folders is the file system's; both are read.
  EXPECT_EQ(spots[2].no + spots[3].no, 15u);
  ASSERT_EQ(images.size(), 1u);  // a folder without wt.qnt still gives its pictures
  EXPECT_EQ(images[0].name, "only_elem/p.tif");
}

TEST(ImportSessionFolder, EdgeNames) {
  ScratchFolder scratch;
  scratch.write(".txt", SIDECAR);  // empty stem pairs with ".png"
  scratch.write(".png", "");
  scratch.write("lonely.png", "");  // picture without sidecar
  scratch.write("caf\xE9.txt", SIDECAR);  // not valid UTF-8: still read under its own name
  scratch.write("caf\xE9.JPG", "");
  std::vector<Spot> spots;
  std::vector<Image> images;
  const std::string folder = scratch.path().string() + "/";
  import_session_folder(folder, spots, images);
  // The two are .png and the accented .JPG; lonely.png has no sidecar and is left out.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_NE(find_image(images, "/.png"), nullptr);  // the path ends with a separator: empty folder name
  // The lone byte E9 is not valid UTF-8 and appears in the name as EF BF BD, the replacement
  // character U+FFFD. The magnification of 200 shows that the sidecar was still found under the
  // raw name.
  const Image* cafe = find_image(images, "/caf\xEF\xBF\xBD.JPG");
  ASSERT_NE(cafe, nullptr);
  EXPECT_EQ(cafe->mag, 200.0);
  EXPECT_TRUE(spots.empty());
}

TEST(ImportSessionFolder, MissingFolderGivesNothing) {
  std::vector<Spot> spots;
  std::vector<Image> images;
  import_session_folder(DATA + "/no_such_folder", spots, images);
  import_session_folder(DATA + "/session_demo/image001.txt", spots, images);  // a file, not a folder
  EXPECT_TRUE(spots.empty());
  EXPECT_TRUE(images.empty());
}

TEST(ImportSessionFolder, LinkBackToAncestorIsReadOnce) {
  ScratchFolder scratch;
  scratch.write("run/elem.qnt", ELEM);
  scratch.write("run/wt.qnt", WT);
  // The target is relative to the folder holding the link, so run/up leads back to the scratch
  // folder, and following it blindly would go round through run/up/run/up. The second link offers
  // the same folder under another name. Two spots in total mean that run was read once.
  fs::create_directory_symlink("..", scratch.path() / "run" / "up");
  fs::create_directory_symlink(scratch.path() / "run", scratch.path() / "again");
  std::vector<Spot> spots;
  std::vector<Image> images;
  import_session_folder(scratch.path().string(), spots, images);
  EXPECT_EQ(spots.size(), 2u);
}

TEST(ImportSessionFolder, SpecialFilesAreNotRead) {
  ScratchFolder scratch;
  // Opening a FIFO to read normally blocks until someone opens it for writing, and nobody does
  // here, so a reader that opens it that way would hang the test instead of failing it. The FIFO
  // stands in turn for an analysis file, a sidecar and a picture, each time beside an ordinary
  // partner file.
  ASSERT_EQ(::mkfifo((scratch.path() / "elem.qnt").c_str(), 0600), 0);
  scratch.write("wt.qnt", WT);
  ASSERT_EQ(::mkfifo((scratch.path() / "pic.txt").c_str(), 0600), 0);
  scratch.write("pic.png", "");
  ASSERT_EQ(::mkfifo((scratch.path() / "pic2.png").c_str(), 0600), 0);
  scratch.write("pic2.txt", SIDECAR);
  std::vector<Spot> spots;
  std::vector<Image> images;
  import_session_folder(scratch.path().string(), spots, images);  // must not wait for a writer
  EXPECT_TRUE(spots.empty());
  EXPECT_TRUE(images.empty());  // a FIFO is no picture file either
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileOrTooLarge) {
  ScratchFolder scratch;
  scratch.write("ten.txt", "0123456789");
  const std::string ten = (scratch.path() / "ten.txt").string();
  EXPECT_EQ(*read_regular_file(ten), "0123456789");
  // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
  EXPECT_EQ(*read_regular_file(ten, 10), "0123456789");
  EXPECT_EQ(read_regular_file(ten, 9).error(), "the file is larger than 9 bytes");
  EXPECT_EQ(read_regular_file((scratch.path() / "none").string()).error(), "No such file or directory");
  EXPECT_EQ(read_regular_file(scratch.path().string()).error(), "Is a directory");
  ASSERT_EQ(::mkfifo((scratch.path() / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(read_regular_file((scratch.path() / "fifo").string()).ok());
  // A device that never reaches its end, so it has to be refused for its kind and not after
  // reading.
  EXPECT_FALSE(read_regular_file("/dev/zero").ok());
  scratch.write("empty", "");
  // A limit of 0 is a real limit, not a sign for "no limit", and an empty file meets it. The
  // result is a success holding an empty string.
  EXPECT_EQ(*read_regular_file((scratch.path() / "empty").string(), 0), "");
}

// The refusal found without reading is the one reading gives.
TEST(ReadRegularFile, UnreadableReasonWithoutReadingIsTheReadersOwn) {
  ScratchFolder scratch;
  scratch.write("ten.txt", "0123456789");
  ASSERT_EQ(::mkfifo((scratch.path() / "fifo").c_str(), 0600), 0);
  const std::string ten = (scratch.path() / "ten.txt").string();
  // No value means that there is no objection to reading the file.
  EXPECT_EQ(unreadable_file_reason(ten), std::nullopt);
  EXPECT_EQ(unreadable_file_reason(ten, 10), std::nullopt);
  // One path for each kind of refusal: too large, absent, a folder, a FIFO and a device. Only the
  // first needs a small limit.
  for (const auto& [path, max] : std::vector<std::pair<std::string, std::size_t>>{
           {ten, 9},
           {(scratch.path() / "none").string(), MAX_INPUT_FILE_BYTES},
           {scratch.path().string(), MAX_INPUT_FILE_BYTES},
           {(scratch.path() / "fifo").string(), MAX_INPUT_FILE_BYTES},
           {"/dev/zero", MAX_INPUT_FILE_BYTES}}) {
    SCOPED_TRACE(path);
    const auto read = read_regular_file(path, max);
    ASSERT_FALSE(read.ok());
    // Compared with what the reader has just returned and not with fixed text, so rewording a
    // message in one of the two functions alone fails here.
    EXPECT_EQ(unreadable_file_reason(path, max), read.error());
  }
}

}  // namespace
}  // namespace quarvel
