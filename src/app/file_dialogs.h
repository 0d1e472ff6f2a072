#pragma once
// Saving bytes built in memory where the user chooses.
#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"

namespace quarvel {

enum class SaveOutcome { Cancelled, Written, Failed };

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::Cancelled;
  std::string path;   // the chosen file
  std::string error;  // why it could not be written (Failed only)
};

// Asks for the place with a native save dialog whose one filter is named
// after the proposed name's extension in capitals ("mass_balance.xlsx" ->
// XLSX with xlsx; a name without a dot counts whole), then writes the bytes
// unchanged, replacing the file whole or leaving it as it was.
SaveResult save_bytes_dialog(Platform& platform, const std::string& proposed_name, std::span<const std::uint8_t> bytes);

}  // namespace quarvel
