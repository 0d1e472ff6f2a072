#pragma once
// The bytes the readers of one workbook may go through, in proportion to the
// file's size: a small file that unpacks to far more, or whose sheets point
// at the same records over and over, is refused instead of read for minutes.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/input_limits.h"

namespace quarvel::tables {

class ReadBudget {
 public:
  explicit ReadBudget(std::uint64_t file_size)
      : limit_(std::max(limits::WORKBOOK_READ_FLOOR,
                        std::min(file_size, UINT64_MAX / limits::WORKBOOK_READ_RATIO) * limits::WORKBOOK_READ_RATIO)),
        left_(limit_) {}
  // False once the bytes would pass the limit.
  bool take(std::uint64_t bytes) {
    if (bytes > left_) {
      left_ = 0;
      return false;
    }
    left_ -= bytes;
    return true;
  }
  std::string message() const {
    return "reading it would go through more than " + std::to_string(limit_ >> 20) +
           " MB, the limit for a workbook of its size (" + std::to_string(limits::WORKBOOK_READ_RATIO) +
           " times the file, at least " + std::to_string(limits::WORKBOOK_READ_FLOOR >> 20) + " MB).";
  }

 private:
  std::uint64_t limit_;
  std::uint64_t left_;
};

}  // namespace quarvel::tables
