#pragma once
// The walk through a JEOL session folder and every folder below it: the
// analyses of each folder that holds elem.qnt and wt.qnt, and every BSE
// picture that has a calibration sidecar. File names are matched ignoring
// ASCII case; folders are taken in the order the file system lists them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "core/balance/composition.h"
#include "core/instruments/image.h"

namespace quarvel {

// The regular files of one folder, in listing order.
struct FolderListing {
  std::filesystem::path folder;
  std::vector<std::string> names;                // as text (invalid bytes replaced)
  std::vector<std::filesystem::path> files;      // the same files, to open them
  std::unordered_map<std::string, std::size_t> first_by_lowercase;  // ASCII-lowercased name -> index

  void add(std::filesystem::path file);
  // Index of the first listed name equal to `wanted` ignoring ASCII case.
  std::optional<std::size_t> find(std::string_view wanted) const;
};

// Ok when the folder exists and can be listed, else the system's reason.
Result<bool> check_folder_listable(const std::string& folder);

// Appends what the folder tree holds; never fails, every problem is passed over.
void import_session_folder(const std::string& folder, std::vector<Spot>& spots, std::vector<Image>& images);

// The text (UTF-8, invalid sequences replaced) of the first listed file whose
// name equals `wanted` ignoring ASCII case; nothing when none matches or it
// cannot be read.
std::optional<std::string> read_listed_file(const FolderListing& listing, std::string_view wanted);
// The bytes of a file of a folder; nothing when it cannot be read.
std::optional<std::string> read_folder_file(const std::filesystem::path& folder, const std::filesystem::path& name);
// The folder joined with a file name, as displayed text.
std::string folder_file_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace quarvel
