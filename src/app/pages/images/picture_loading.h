#pragma once
// The picture of the current image, kept loaded for the Images page: read
// once per image path, decoded (or read as a plain TIFF), and made into a
// texture of its own levels (the display levels apply as it is drawn).
#include <string>

#include "app/app.h"

namespace quarvel {

// The picture at an image path: "demo:image001.png" is the picture built into
// the program; anything else is read as a file (regular files only, up to the
// input size limit) and decoded, then tried as a plain TIFF. A failure reads
// "Cannot show {path}: {reason}".
Result<RgbaImage> load_picture(Platform* platform, const std::string& path);

// Loads the image's picture into App.picture and its texture into the slot
// unless the slot already holds the result for this path (a picture that
// failed is not tried again until another path was shown). The picture is
// read on a worker; the frame waits App.picture_wait for it. A large picture
// then goes to the graphics card a few tiles per frame (App.picture_upload,
// at App.picture_upload_pace). While it is read or sent the slot and
// App.picture hold nothing; both are set in the frame the texture is whole.
// A load asks for the zoom to fit and ends a lasso being drawn.
void keep_picture_loaded(App& app, const Image& image);

// A picture is going to the graphics card on the shown page: the next frame
// should follow at once.
bool picture_upload_under_way(const App& app);

// Drops a picture not yet shown: the read under way (its picture is thrown
// away when it arrives), or the tiles sent so far with the decoded pixels
// they come from. For when the page is left or shows no image: a 6000 x 6000
// picture holds 144 MB of pixels and as much on the card, and sending it goes
// on only while the page is shown. The page reads it again when next shown;
// a picture already whole stays.
void drop_unfinished_picture(App& app);

}  // namespace quarvel
