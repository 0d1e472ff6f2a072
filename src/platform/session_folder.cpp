/*
 * Turns a folder tree into lists of images and spots in two stages. First a recursive walk on the
 * calling thread lists the folders and their regular files into one vector, without opening any
 * file. Then the folders are read and parsed in parallel, each into result slots of its own index,
 * and the slots are appended one after the other, so the outcome does not depend on which thread
 * finishes first. File lookups go through a folder's listing, which maps lowercased names to the
 * real ones. Whatever cannot be listed, read or parsed is left out and the rest carries on.
 */
#include "platform/session_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>

#include "core/instruments/image_sidecar.h"
#include "core/instruments/jeol_session.h"
#include "core/text.h"
#include "core/workers.h"
#include "platform/file_read.h"

namespace quarvel {

namespace fs = std::filesystem;

namespace {

// The order is the preference: a stem with both a .bmp and a .jpg beside it gives the .bmp.
constexpr std::string_view PICTURE_EXTENSIONS[] = {"bmp", "tif", "tiff", "jpg", "png"};

std::string display_text(const fs::path& path) { return utf8_lossy(path.native()); }

// The part after the last "/" or "\"; the whole text without either.
std::string folder_name_of(const std::string& folder_text) {
  const std::size_t cut = folder_text.find_last_of("/\\");
  return cut == std::string::npos ? folder_text : folder_text.substr(cut + 1);
}

using FolderId = std::pair<dev_t, ino_t>;

// Device and inode together name a folder whatever path leads to it. stat follows links, so a link
// and its target give the same id.
std::optional<FolderId> folder_id(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return FolderId{info.st_dev, info.st_ino};
}

// Starts from the .txt files, not the pictures, so a picture without one is never looked at.
void add_images(const FolderListing& listing, const std::string& folder_name, std::vector<Image>& images) {
  for (const std::string& sidecar : listing.names) {
    // The length test comes first because size() - 4 is unsigned and would wrap round for a
    // shorter name.
    if (sidecar.size() < 4 || ascii_lowercase(sidecar.substr(sidecar.size() - 4)) != ".txt") continue;
    const std::string stem = sidecar.substr(0, sidecar.size() - 4);

    std::optional<std::size_t> picture;
    for (std::string_view extension : PICTURE_EXTENSIONS) {
      picture = listing.find(stem + "." + std::string(extension));
      if (picture) break;
    }
    if (!picture) continue;

    const auto txt = read_listed_file(listing, sidecar);
    if (!txt) continue;
    // The .ipr file is optional. The parser gets a view into this string, so it has to outlive the
    // call.
    const auto ipr = read_listed_file(listing, stem + ".ipr");
    auto image = read_image_sidecar(*txt, ipr ? std::optional<std::string_view>(*ipr) : std::nullopt);
    if (!image) continue;

    // Takes the spelling found in the folder, not the one built from the stem: scan1.txt beside
    // SCAN1.BMP is shown as "folder/SCAN1.BMP".
    const std::string& picture_name = listing.names[*picture];
    image->name = folder_name + "/" + picture_name;
    image->path = folder_file_path(listing.folder, picture_name);
    if (const auto posinfo = read_listed_file(listing, stem + "_PosInfo.xml"))
      image->links = read_posinfo_links(*posinfo);
    images.push_back(std::move(*image));
  }
}

void add_analyses(const FolderListing& listing, const std::string& folder_text, const std::string& folder_name,
                  std::vector<Spot>& spots) {
  const auto elem = read_listed_file(listing, "elem.qnt");
  const auto wt = read_listed_file(listing, "wt.qnt");
  // Both tables are required, while stg.qnt and summary.qnt below may be absent and are then
  // passed as nullopt.
  if (!elem || !wt) return;
  const auto stg = read_listed_file(listing, "stg.qnt");
  const auto summary = read_listed_file(listing, "summary.qnt");
  auto session = parse_qnt_session(*elem, *wt, stg ? std::optional<std::string_view>(*stg) : std::nullopt,
                                   summary ? std::optional<std::string_view>(*summary) : std::nullopt,
                                   folder_text);
  for (Spot& spot : session) {
    // A spot that names no sample is filed under its folder's name.
    if (spot.sample.empty()) spot.sample = folder_name;
    spots.push_back(std::move(spot));
  }
}

// One folder of the walk, listed.
struct ListedFolder {
  FolderListing listing;
  std::string text;
  std::string name;
};

// The folders below `folder` (itself first), each before its subfolders: the
// order in which their images and analyses are taken. A link back to an
// ancestor (or any folder already read) must not make the walk go round for
// ever, so each folder is listed once per walk.
void walk(const fs::path& folder, std::vector<ListedFolder>& folders, std::set<FolderId>& visited) {
  // The id is recorded before the subfolders are entered, so a link further down that leads back
  // here stops at once. When stat fails, the folder is still tried, just without this check.
  if (const auto id = folder_id(folder)) {
    if (!visited.insert(*id).second) return;
  }

  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::path> entries;
  // An error midway ends the listing, but the entries gathered so far are still used.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }

  ListedFolder listed;
  listed.listing.folder = folder;
  std::vector<fs::path> subfolders;
  for (const fs::path& entry : entries) {
    // Follows links, so a linked file or folder counts as what it points to. A broken link is
    // neither and drops out.
    const fs::file_status status = fs::status(entry, ec);
    if (ec) continue;
    if (fs::is_regular_file(status)) listed.listing.add(entry);
    if (fs::is_directory(status)) subfolders.push_back(entry);
  }
  listed.text = display_text(folder);
  listed.name = folder_name_of(listed.text);
  // Stored before the recursion below, which is what puts a parent ahead of its subfolders.
  folders.push_back(std::move(listed));

  for (const fs::path& entry : subfolders) walk(entry, folders, visited);
}

}  // namespace

void FolderListing::add(fs::path file) {
  std::string name = display_text(file.filename());
  // names.size() is the index the name gets on the next line. emplace leaves an existing key
  // alone, so with "A.txt" at 0 and "a.txt" at 1 a lookup gives 0. names and files must grow
  // together, as one index serves both.
  first_by_lowercase.emplace(ascii_lowercase(name), names.size());
  names.push_back(std::move(name));
  files.push_back(std::move(file));
}

std::optional<std::size_t> FolderListing::find(std::string_view wanted) const {
  const auto it = first_by_lowercase.find(ascii_lowercase(wanted));
  if (it == first_by_lowercase.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> read_listed_file(const FolderListing& listing, std::string_view wanted) {
  const auto index = listing.find(wanted);
  if (!index) return std::nullopt;
  // Open the file under the name the folder gives it, bytes as they are, so a
  // name that is not valid UTF-8 still opens.
  const auto bytes = read_folder_file(listing.folder, listing.files[*index].filename());
  if (!bytes) return std::nullopt;
  return utf8_lossy(*bytes);
}

std::optional<std::string> read_folder_file(const fs::path& folder, const fs::path& name) {
  auto bytes = read_regular_file((folder / name).native());
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string folder_file_path(const fs::path& folder, std::string_view name) {
  return display_text(folder / fs::path(std::string(name)));
}

Result<bool> check_folder_listable(const std::string& folder) {
  // Opening the folder is itself the test, and errno is read straight away, before another call
  // can change it.
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return Error{std::strerror(errno)};
  ::closedir(listing);
  return true;
}

void import_session_folder(const std::string& folder, std::vector<Spot>& spots, std::vector<Image>& images) {
  std::set<FolderId> visited;
  std::vector<ListedFolder> folders;
  walk(fs::path(folder), folders, visited);
  // The folders are read and parsed apart, on all CPUs, and their images and
  // analyses joined in walk order.
  std::vector<std::vector<Image>> folder_images(folders.size());
  // Sized before the workers start and never resized by them, so each folder's results go into its
  // own element without a lock.
  std::vector<std::vector<Spot>> folder_spots(folders.size());
  run_in_chunks(folders.size(), worker_count(folders.size(), 1),
                [&](std::size_t, std::size_t begin, std::size_t end) {
                  for (std::size_t i = begin; i < end; ++i) {
                    add_images(folders[i].listing, folders[i].name, folder_images[i]);
                    add_analyses(folders[i].listing, folders[i].text, folders[i].name, folder_spots[i]);
                  }
                });
  // Runs after the parallel part, back on the calling thread. What the caller's vectors already
  // held stays in front.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    images.insert(images.end(), std::make_move_iterator(folder_images[i].begin()),
                  std::make_move_iterator(folder_images[i].end()));
    spots.insert(spots.end(), std::make_move_iterator(folder_spots[i].begin()),
                 std::make_move_iterator(folder_spots[i].end()));
  }
}

}  // namespace quarvel
