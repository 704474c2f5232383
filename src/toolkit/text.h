// Small helpers for the texts the program shows: what a player typed or a file held, quoted
// safely, and long paths kept readable in a box.
#pragma once

#include <cstddef>
#include <string>

namespace tk {

// `text` as it may be quoted in a message: at most `max_chars` bytes of it, then "..." if there
// was more, with anything unprintable spelled out as \xNN.
std::string Printable(const std::string& text, size_t max_chars);

// A run of more than `max_chars` characters without a space (a long path, above all) shortened
// in the middle to its first and last characters around "...", so that the words around it stay
// in view. Never cuts a UTF-8 character in two.
std::string ShortenLongWords(const std::string& text, size_t max_chars);

}  // namespace tk
