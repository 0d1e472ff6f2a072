#pragma once
// The Methods page: the program's version with the update check, and the
// equations and published sources behind the calculations.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"

namespace quarvel {

// The eleven paragraphs of the page, in order.
std::span<const std::string_view> methods_paragraphs();

// What the update-check row shows after its button for a copy of the slot.
enum class UpdateOutcome { None, Checking, Unreachable, Newer, Newest };
UpdateOutcome update_outcome(const std::optional<std::string>& slot);

// The row of the update check: the button, then the outcome. Returns whether
// the button was pressed; a hyperlink opens the download page.
bool show_update_check(const std::optional<std::string>& slot, Platform& platform);

// The page body (inside the card that the page dispatch draws).
void show_methods_page(App& app);

}  // namespace quarvel
