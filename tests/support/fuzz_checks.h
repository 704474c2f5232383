// What must hold for any bytes handed to the settings parser or the bitmap loader. The fuzzers
// abort on a broken property; the corpus replay test turns the same checks into failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// Empty when the parse of `text` behaves: a success carries values in range that read back the
// same after formatting; a refusal names a line of the text and a problem.
std::string CheckSettingsParse(const std::string& text);

// Empty when loading `data` as a bitmap behaves: it either refuses with a message or gives a
// surface, and copying that surface onto an 800 x 600 one, plain and colour-keyed, copies exactly
// the pixels it should when it fits and nothing at all when it does not. `loaded`, when given,
// says which of the two it was.
std::string CheckBitmapLoad(const uint8_t* data, size_t size, bool* loaded = nullptr);

}  // namespace testing_support
