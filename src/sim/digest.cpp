#include "sim/digest.h"

#include <charconv>
#include <cstring>
#include <type_traits>

#include "sim/members.h"

namespace veltrach {

namespace {

class Hasher {
 public:
  // Raw bytes of plain values, arrays of them included (they hold no padding).
  template <typename T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&value, sizeof value);
  }

  uint64_t Final() const {
    uint64_t h = h_ ^ length_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }

 private:
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    length_ += size;
    for (; size >= 8; p += 8, size -= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      Word(word);
    }
    if (size > 0) {
      uint64_t word = 0;
      std::memcpy(&word, p, size);
      Word(word ^ (uint64_t{size} << 56));
    }
  }
  // Xor, an odd multiplier and a right shift-xor are each invertible for a given word.
  void Word(uint64_t word) {
    h_ = (h_ ^ word) * 0x9E3779B97F4A7C15ULL;
    h_ ^= h_ >> 29;
  }

  uint64_t h_ = 0xcbf29ce484222325ULL;
  uint64_t length_ = 0;
};

}  // namespace

uint64_t Digest(const BattleState& b) {
  Hasher h;
  // Each member whole, arrays included, in the list's order: the bytes every digest ever
  // committed (golden battles, replays) was made of.
  EachMember(b, [&](const auto&, const char*, const auto& member) { h.Add(member); });
  return h.Final();
}

namespace {

// Whole numbers, and the shortest text that reads back as exactly the float or double given.
template <typename Number>
void Append(std::string& out, Number value) {
  char text[48];
  const auto end = std::to_chars(text, text + sizeof text, value);
  out.append(text, end.ptr);
}

}  // namespace

std::string TraceLine(const BattleState& b) {
  std::string line = "frame ";
  Append(line, static_cast<int>(b.frame));
  line += b.gamestarted == 1 ? ":" : " (start delay):";
  for (int s = 1; s <= kSlots; ++s) {
    if (b.heading[s] <= 0) continue;
    line += ' ';
    Append(line, s);
    line += ":h";
    Append(line, b.heading[s]);
    line += '@';
    Append(line, b.tankx[s]);
    line += ',';
    Append(line, b.tanky[s]);
    line += " v";
    Append(line, b.speed[s]);
    line += " a";
    Append(line, b.armour[s]);
  }
  int shells = 0;
  double sum_x = 0.0, sum_y = 0.0;
  for (int i = 0; i <= b.maxshells && i < kShellPool; ++i) {
    if (b.shellheading[i] == 0) continue;
    ++shells;
    sum_x += b.shellx[i];
    sum_y += b.shelly[i];
  }
  line += " | shells ";
  Append(line, shells);
  line += " (sum ";
  Append(line, sum_x);
  line += ',';
  Append(line, sum_y);
  line += ')';
  return line;
}

}  // namespace veltrach
