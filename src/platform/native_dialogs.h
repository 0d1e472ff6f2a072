#pragma once
// The desktop's native file dialogs, used by the desktop platform. Each blocks
// until the dialog closes; nothing means cancelled (or no dialog available).
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quarvel {

std::optional<std::string> native_open_file(const std::string& title, const std::vector<FileFilter>& filters);
std::vector<std::string> native_open_files(const std::string& title, const std::vector<FileFilter>& filters);
std::optional<std::string> native_save_file(const std::string& title, const FileFilter& filter,
                                            const std::string& proposed_name, const std::string& start_folder);
std::optional<std::string> native_pick_folder(const std::string& title);

}  // namespace quarvel
