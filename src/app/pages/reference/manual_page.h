#pragma once
// The Manual page: the contents column with the PDF row on the left, the
// current section on the right, drawn from the manual's own Markdown by the
// rules of manual_text.h, with Back and Next at the foot of each section.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "app/app.h"
#include "app/pages/reference/manual_text.h"

namespace quarvel {

// The page body below the page header.
void show_manual_page(App& app);

// The left column: the PDF row, "CONTENTS" and one entry per section; a click
// sets App.manual_section at once.
void show_manual_contents(App& app, const std::vector<ManualSection>& sections);

// One section. Back and Next leave the index they ask for in `navigation`.
void show_manual_section(App& app, const std::vector<ManualSection>& sections, std::size_t index,
                         std::optional<std::size_t>& navigation);
// The same with pictures from another table.
void show_manual_section(App& app, const std::vector<ManualSection>& sections, std::size_t index,
                         std::optional<std::size_t>& navigation, std::span<const ManualPicture> pictures);

// "Back: {}" and "Next: {}" for the section at `index`.
void show_manual_navigation(std::size_t index, const std::vector<ManualSection>& sections,
                            std::optional<std::size_t>& navigation);

}  // namespace quarvel
