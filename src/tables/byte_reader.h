#pragma once
// Little-endian reading of binary records where every read is checked against
// the bytes that are there: a short record makes the read fail, never reach
// past its end.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarvel::tables {

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }
  bool skip(std::size_t n) {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }
  bool u8(std::uint8_t& v) { return read(v, 1); }
  bool u16(std::uint16_t& v) { return read(v, 2); }
  bool u32(std::uint32_t& v) { return read(v, 4); }
  bool f64(double& v) {
    std::uint64_t bits = 0;
    if (!read(bits, 8)) return false;
    std::memcpy(&v, &bits, sizeof v);
    return true;
  }
  bool bytes(std::size_t n, std::string_view& out) {
    if (n > remaining()) return false;
    out = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  template <typename T>
  bool read(T& v, std::size_t n) {
    if (n > remaining()) return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    v = static_cast<T>(value);
    pos_ += n;
    return true;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace quarvel::tables
