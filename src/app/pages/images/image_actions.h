#pragma once
// What the Images page does to the document and the view when the user acts:
// choosing an image, its rotation, stepping through outliers, rulers, the
// lasso and taking points off the image. Plain functions over the App.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/pages/images/image_list.h"
#include "app/pages/images/image_points.h"
#include "app/pages/images/image_views.h"

namespace quarvel {

// The points and counts of image `image` (by default the current one), kept
// between frames. Whatever the page changes in the document before it draws
// them says so first (note_document_changed), so they are never those of the
// frame before.
const ImageViews& image_views_of(App& app, std::size_t image);
inline const ImageViews& current_image_views(App& app) { return image_views_of(app, app.current_image); }

// The scan rotation is worth a choice: its remainder by 360 is not 0 (or it
// is not a number).
bool rotation_matters(const Image& image);

// 0 "as recorded", 1 "reversed", 2 "not applied", read from the flags.
std::uint8_t rotation_choice(const Image& image);
// The day an image was taken, for spreading the rotation choice: the first
// ten bytes of its time when they stand alone, else empty.
std::string day_key(const std::string& time);
// Sets the choice on the current image and on every image of the same day
// with exactly the same recorded rotation.
void set_rotation_choice(std::vector<Image>& images, std::size_t current, std::uint8_t choice);

// Rulers: a drag starts a ruler from `a` to `b` (the image's oldest goes when
// it already has three), the pointer moves its end, "clear rulers" removes the
// image's rulers.
void start_ruler(std::vector<Ruler>& rulers, const std::string& image, std::array<float, 2> a, std::array<float, 2> b);
void move_ruler_end(std::vector<Ruler>& rulers, const std::string& image, std::array<float, 2> b);
void clear_rulers(std::vector<Ruler>& rulers, const std::string& image);

// "next ▶" (forward) and "◀ previous": selects the next outlier analysis,
// shows the image it sits on best, and says which it is in the status line.
// Nothing happens without outliers.
void step_outlier(App& app, bool forward);

// The end of a lasso drag: with at least three points in the outline, the
// points inside it (given with their places in picture pixels) become the
// selection, or join it when `adding` (Shift or Ctrl held).
void finish_lasso(App& app, const std::vector<std::pair<std::size_t, std::array<float, 2>>>& points, bool adding);

// The analysis ids the Delete key and the selection strip act on: the selected
// rows in ascending order, or with none selected, the picked row.
std::vector<std::string> ids_of_rows(const Doc& doc, const std::set<std::size_t>& rows);
std::vector<std::string> delete_key_ids(const App& app);

}  // namespace quarvel
