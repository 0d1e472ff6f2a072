// Native file dialogs through GTK 3. GTK is started on first use, on the
// calling (UI) thread; each dialog runs modally in its own loop and is gone
// from the screen before the function returns. Without a display every dialog
// answers as if cancelled.
#include <gtk/gtk.h>

#include <cctype>

#include "platform/native_dialogs.h"

namespace quarvel {
namespace {

bool gtk_ready() {
  static const bool ready = [] {
    gtk_disable_setlocale();  // numbers keep their C form whatever the desktop's language
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ready;
}

// Lets GTK finish closing the dialog; otherwise its window stays on screen
// until GTK next runs, which in this program may be never.
void drain_events() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

std::string upper_ascii(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void add_filter(GtkFileChooser* chooser, const FileFilter& filter) {
  GtkFileFilter* f = gtk_file_filter_new();
  gtk_file_filter_set_name(f, filter.name.c_str());
  for (const std::string& ext : filter.extensions) {
    if (ext == "*") {
      gtk_file_filter_add_pattern(f, "*");
      continue;
    }
    // Files named in capitals (REPORT.CSV) are offered too.
    gtk_file_filter_add_pattern(f, ("*." + ext).c_str());
    const std::string upper = upper_ascii(ext);
    if (upper != ext) gtk_file_filter_add_pattern(f, ("*." + upper).c_str());
  }
  gtk_file_chooser_add_filter(chooser, f);  // the chooser takes the filter over
}

struct Dialog {
  GtkFileChooserNative* native = nullptr;
  Dialog(const std::string& title, GtkFileChooserAction action, const char* accept) {
    native = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), nullptr, action, accept, nullptr);
  }
  ~Dialog() {
    g_object_unref(native);
    drain_events();
  }
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  GtkFileChooser* chooser() const { return GTK_FILE_CHOOSER(native); }
  bool run() {
    const gint answer = gtk_native_dialog_run(GTK_NATIVE_DIALOG(native));
    drain_events();
    return answer == GTK_RESPONSE_ACCEPT;
  }
};

std::string take_path(gchar* path) {
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

}  // namespace

std::optional<std::string> native_open_file(const std::string& title, const std::vector<FileFilter>& filters) {
  if (!gtk_ready()) return std::nullopt;
  Dialog dialog(title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  for (const FileFilter& filter : filters) add_filter(dialog.chooser(), filter);
  if (!dialog.run()) return std::nullopt;
  std::string path = take_path(gtk_file_chooser_get_filename(dialog.chooser()));
  if (path.empty()) return std::nullopt;
  return path;
}

std::vector<std::string> native_open_files(const std::string& title, const std::vector<FileFilter>& filters) {
  if (!gtk_ready()) return {};
  Dialog dialog(title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  gtk_file_chooser_set_select_multiple(dialog.chooser(), TRUE);
  for (const FileFilter& filter : filters) add_filter(dialog.chooser(), filter);
  if (!dialog.run()) return {};
  std::vector<std::string> paths;
  GSList* list = gtk_file_chooser_get_filenames(dialog.chooser());
  for (GSList* item = list; item; item = item->next) {
    std::string path = take_path(static_cast<gchar*>(item->data));
    if (!path.empty()) paths.push_back(std::move(path));
  }
  g_slist_free(list);
  return paths;
}

std::optional<std::string> native_save_file(const std::string& title, const FileFilter& filter,
                                            const std::string& proposed_name, const std::string& start_folder) {
  if (!gtk_ready()) return std::nullopt;
  Dialog dialog(title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  gtk_file_chooser_set_do_overwrite_confirmation(dialog.chooser(), TRUE);
  add_filter(dialog.chooser(), filter);
  if (!start_folder.empty()) gtk_file_chooser_set_current_folder(dialog.chooser(), start_folder.c_str());
  if (!proposed_name.empty()) gtk_file_chooser_set_current_name(dialog.chooser(), proposed_name.c_str());
  if (!dialog.run()) return std::nullopt;
  std::string path = take_path(gtk_file_chooser_get_filename(dialog.chooser()));
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> native_pick_folder(const std::string& title) {
  if (!gtk_ready()) return std::nullopt;
  Dialog dialog(title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select");
  if (!dialog.run()) return std::nullopt;
  std::string path = take_path(gtk_file_chooser_get_filename(dialog.chooser()));
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace quarvel
