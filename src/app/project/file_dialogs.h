#pragma once
// Files the user chooses: reading them into the file channel, and saving
// bytes built in memory where the user says.
#include <cstdint>
#include <span>
#include <string>

#include "app/project/file_channel.h"
#include "platform/platform.h"

namespace quarvel {

// Opens the native dialog for existing files, set up for the kind (one
// project file; several tables; several projects or series files), reads
// each chosen file whole and sends it on the channel in the dialog's order.
// A file that cannot be read is skipped; a cancelled dialog sends nothing.
void pick_files(Platform& platform, FileChannel& channel, FileKind kind);

enum class SaveOutcome { Cancelled, Written, Failed };

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::Cancelled;
  std::string path;   // the chosen file
  std::string error;  // why it could not be written (Failed only)
};

// Asks for the place with a native save dialog whose one filter is named
// after the proposed name's extension in capitals ("mass_balance.xlsx" ->
// XLSX with xlsx; full Unicode upper-casing, so "ß" gives "SS"; a name
// without a dot counts whole), then writes the bytes unchanged, replacing
// the file whole or leaving it as it was.
SaveResult save_bytes_dialog(Platform& platform, const std::string& proposed_name, std::span<const std::uint8_t> bytes);

}  // namespace quarvel
