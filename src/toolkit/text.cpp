#include "toolkit/text.h"

#include <cstdio>

namespace tk {

std::string Printable(const std::string& text, size_t max_chars) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < max_chars; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (text.size() > max_chars) out += "...";
  return out;
}

namespace {

bool Continues(const std::string& text, size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

}  // namespace

std::string ShortenLongWords(const std::string& text, size_t max_chars) {
  // The end of a path (the file's own name) says most, so it keeps the larger share.
  const size_t head = max_chars * 2 / 5;
  const size_t tail = max_chars - head - 3;
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    if (end - start > max_chars) {
      // Bytes that begin no character (a name that is not UTF-8) give no place to back up to:
      // the cut stops at the word's start rather than run back over the text before it.
      size_t cut = start + head;
      while (cut > start && Continues(text, cut)) --cut;
      size_t resume = end - tail;
      while (Continues(text, resume)) ++resume;
      out.append(text, start, cut - start).append("...").append(text, resume, end - resume);
    } else {
      out.append(text, start, end - start);
    }
    if (end < text.size()) out.push_back(text[end]);
    start = end + 1;
  }
  return out;
}

}  // namespace tk
