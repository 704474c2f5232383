// Numbers written to and read from bytes little-endian, whatever the machine, for the files and
// messages the game exchanges with other copies of itself. A read past the end fails and moves
// nothing.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

namespace tk {

class ByteWriter {
 public:
  template <typename T>
  void Put(T value) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
    out.append(reinterpret_cast<const char*>(bytes), sizeof(T));
  }
  // Up to 255 bytes of text, after their length.
  void PutShortText(const std::string& text) {
    const size_t n = std::min<size_t>(text.size(), 255);
    Put(static_cast<unsigned char>(n));
    out.append(text, 0, n);
  }
  std::string out;
};

class ByteReader {
 public:
  explicit ByteReader(const std::string& data, size_t pos = 0, size_t end = std::string::npos)
      : data_(data), pos_(std::min(pos, data.size())), end_(std::min(end, data.size())) {
    if (end_ < pos_) end_ = pos_;
  }
  template <typename T>
  bool Get(T& value) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    if (end_ - pos_ < sizeof(T)) return false;
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, data_.data() + pos_, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool GetShortText(std::string& text) {
    unsigned char n = 0;
    if (!Get(n) || left() < n) return false;
    text.assign(data_, pos_, n);
    pos_ += n;
    return true;
  }
  // The next `n` bytes as they are.
  bool GetBytes(size_t n, std::string& bytes) {
    if (left() < n) return false;
    bytes.assign(data_, pos_, n);
    pos_ += n;
    return true;
  }
  size_t pos() const { return pos_; }
  size_t left() const { return end_ - pos_; }

 private:
  const std::string& data_;
  size_t pos_;
  size_t end_;
};

}  // namespace tk
