/*
 * Carries one image's picture from its path to a drawable texture over several frames. Successive
 * calls of keep_picture_loaded move the load on: it asks the worker in app.picture_reading for
 * decoded pixels, hands them to app.picture_upload, and advances that upload until it is done or
 * refused. The slot's content tells the state: monostate while loading, then a texture or an error
 * text. Success and failure both end in picture_arrived, so the view is reset once per load.
 */
#include "app/pages/images/picture_loading.h"

#include "app/pages/images/image_controls.h"
#include "app/project/demo_picture.h"
#include "platform/file_read.h"
#include "platform/image_decode.h"
#include "platform/plain_tiff.h"

namespace quarvel {

Result<RgbaImage> load_picture(Platform* platform, const std::string& path) {
  std::span<const std::uint8_t> bytes;
  std::string file;
  if (path == DEMO_PICTURE_PATH) {
    bytes = demo_picture_png();
  } else {
    auto read = read_regular_file(path);
    if (!read) return Error{"Cannot show " + path + ": " + read.error()};
    file = std::move(*read);
    // `bytes` only views `file` or the built-in picture, so `file` must stay alive and unchanged
    // until both decoders have run.
    bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  }
  auto decoded = platform ? platform->decode_image(bytes) : decode_image_bytes(bytes);
  if (decoded) return decoded;
  auto plain = read_plain_tiff(bytes);
  if (plain) return plain;
  // The plain reader speaks only of a size too large; otherwise the decoders' reason stands.
  return Error{"Cannot show " + path + ": " + (plain.error().empty() ? decoded.error() : plain.error())};
}

namespace {

// The picture, or why it cannot be shown, is in the slot.
void picture_arrived(App& app) {
  app.fit_requested = true;
  app.lasso_path.clear();
}

}  // namespace

void keep_picture_loaded(App& app, const Image& image) {
  PictureTexture& slot = app.picture_texture;
  if (!std::holds_alternative<std::monostate>(slot.content) && slot.path == image.path) return;
  const bool uploading = app.picture_upload && app.picture_upload->name() == image.path;
  // Starts over on a new path, and also when the slot names this path but neither an upload nor a
  // read carries it, as after drop_unfinished_picture. Without the second test the slot would stay
  // empty for good.
  if (slot.path != image.path || (!uploading && app.picture_reading.wanted() != image.path)) {
    // Read and decoded on the worker: the window goes on drawing meanwhile.
    slot.path = image.path;
    slot.content = std::monostate{};
    app.picture.reset();
    app.picture_upload.reset();  // an earlier picture's tiles go with it
    // The job keeps its own copies of the platform pointer and the path, as it runs on another
    // thread after this call has returned.
    app.picture_reading.want(image.path, [platform = app.platform, path = image.path] {
      return load_picture(platform.get(), path);
    });
  }
  if (!app.picture_upload) {
    auto taken = app.picture_reading.take(image.path, app.picture_wait);
    if (!taken) return;
    if (!*taken) {
      slot.content = taken->error();
      picture_arrived(app);
      return;
    }
    app.picture_upload.emplace(image.path, std::move(**taken));
  }
  switch (app.picture_upload->advance(app.picture_upload_pace)) {
    case TextureUpload::Progress::Working: return;
    case TextureUpload::Progress::Done:
      slot.content = app.picture_upload->take_texture();
      // The pixels are moved out before the reset below destroys the upload that holds them.
      app.picture = std::move(app.picture_upload->picture());
      break;
    case TextureUpload::Progress::Refused: {
      const RgbaImage& picture = app.picture_upload->picture();
      slot.content = "Cannot show " + image.path + ": the graphics card cannot hold a picture of " +
                     std::to_string(picture.width) + " x " + std::to_string(picture.height) + " pixels";
      break;
    }
  }
  app.picture_upload.reset();
  picture_arrived(app);
}

bool picture_upload_under_way(const App& app) { return app.picture_upload && app.page == Page::Images; }

void drop_unfinished_picture(App& app) {
  app.picture_upload.reset();
  app.picture_reading.forget();
}

}  // namespace quarvel
