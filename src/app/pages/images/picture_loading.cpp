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
    bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  }
  auto decoded = platform ? platform->decode_image(bytes) : decode_image_bytes(bytes);
  if (decoded) return decoded;
  auto plain = read_plain_tiff(bytes);
  if (plain) return plain;
  // The plain reader speaks only of a size too large; otherwise the decoders' reason stands.
  return Error{"Cannot show " + path + ": " + (plain.error().empty() ? decoded.error() : plain.error())};
}

void keep_picture_loaded(App& app, const Image& image) {
  PictureTexture& slot = app.picture_texture;
  if (!std::holds_alternative<std::monostate>(slot.content) && slot.path == image.path) return;
  if (slot.path != image.path || app.picture_reading.wanted() != image.path) {
    // Read and decoded on the worker: the window goes on drawing meanwhile.
    slot.path = image.path;
    slot.content = std::monostate{};
    app.picture.reset();
    app.picture_reading.want(image.path, [platform = app.platform, path = image.path] {
      return load_picture(platform.get(), path);
    });
  }
  auto taken = app.picture_reading.take(image.path, app.picture_wait);
  if (!taken) return;
  Result<RgbaImage> picture = std::move(*taken);
  if (picture) {
    TextureHandle texture = make_texture(image.path, picture->width, picture->height, picture->pixels);
    if (texture) {
      slot.content = std::move(texture);
      app.picture = std::move(*picture);
    } else {
      slot.content = "Cannot show " + image.path + ": the graphics card cannot hold a picture of " +
                     std::to_string(picture->width) + " x " + std::to_string(picture->height) + " pixels";
    }
  } else {
    slot.content = picture.error();
  }
  app.fit_requested = true;
  app.lasso_path.clear();
}

}  // namespace quarvel
