// Stand-in until the GTK file dialogs are in place: every dialog answers as if
// it had been cancelled, which every caller already handles.
#include "platform/native_dialogs.h"

namespace quarvel {

std::optional<std::string> native_open_file(const std::string&, const std::vector<FileFilter>&) {
  return std::nullopt;
}
std::vector<std::string> native_open_files(const std::string&, const std::vector<FileFilter>&) { return {}; }
std::optional<std::string> native_save_file(const std::string&, const FileFilter&, const std::string&,
                                            const std::string&) {
  return std::nullopt;
}
std::optional<std::string> native_pick_folder(const std::string&) { return std::nullopt; }

}  // namespace quarvel
