#pragma once
// Reading and decoding the Images page's picture off the UI thread: a
// picture of 6000 x 6000 pixels takes more than half a second to decode,
// during which the window must go on drawing. One worker thread reads the
// path asked for last; a result for a path no longer wanted is dropped.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/platform.h"

namespace quarvel {

class PictureReading {
 public:
  using Reader = std::function<Result<RgbaImage>()>;

  PictureReading();
  ~PictureReading();  // waits for a read under way
  PictureReading(PictureReading&&) noexcept;
  PictureReading& operator=(PictureReading&&) noexcept;

  // Reads `path` with `read` on the worker, unless that path is already being
  // read or waits to be taken; an earlier path's read is no longer wanted.
  void want(const std::string& path, Reader read);
  // The picture of `path` once read (then forgotten here), waiting at most
  // `wait` for it; nothing while it is still being read or was not asked for.
  std::optional<Result<RgbaImage>> take(const std::string& path, std::chrono::milliseconds wait);
  // The path being read or waiting to be taken; empty when none.
  std::string wanted() const;
  // No path is wanted: a picture waiting to be taken is freed, and one still
  // being read is dropped when its read ends.
  void forget();

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace quarvel
