#include "support/fuzz_checks.h"

#include <algorithm>
#include <stdexcept>

#include "frontend/settings.h"
#include "toolkit/surface.h"

namespace testing_support {

std::string CheckSettingsParse(const std::string& text) {
  const veltrach::ParsedSettings parsed = veltrach::ParseSettings(text);
  if (!parsed.ok) {
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (parsed.line < 1 || parsed.line > lines) {
      return "refusal names line " + std::to_string(parsed.line) + " of " + std::to_string(lines);
    }
    if (parsed.problem.empty()) return "refusal without a problem";
    return "";
  }
  if (parsed.moderatespeed < 0 || parsed.moderatespeed > 255) return "moderatespeed out of range";
  if (parsed.reloadtime < 0 || parsed.reloadtime > 32767) return "reload time out of range";
  if (parsed.armoursetting < -32768 || parsed.armoursetting > 32767) return "armour out of range";
  const veltrach::ParsedSettings again = veltrach::ParseSettings(
      veltrach::FormatSettings(parsed.moderatespeed, parsed.reloadtime, parsed.armoursetting));
  if (!again.ok || again.moderatespeed != parsed.moderatespeed ||
      again.reloadtime != parsed.reloadtime || again.armoursetting != parsed.armoursetting) {
    return "values do not read back after formatting";
  }
  return "";
}

std::string CheckBitmapLoad(const uint8_t* data, size_t size, bool* was_loaded) {
  if (was_loaded != nullptr) *was_loaded = false;
  tk::Surface loaded;
  try {
    loaded = tk::LoadBitmapMemory(data, size, "fuzz input");
    if (was_loaded != nullptr) *was_loaded = true;
  } catch (const std::runtime_error& refused) {
    return std::string(refused.what()).empty() ? "refusal without a message" : "";
  }
  const int w = loaded.width();
  const int h = loaded.height();
  if (w < 0 || h < 0) return "negative size";

  constexpr uint16_t kUnder = 0x1234;  // what the destination held before the copy
  constexpr size_t kScreenPixels = 800 * 600;
  // Kept from call to call: the fuzzers run this thousands of times a second.
  static tk::Surface screen(800, 600);
  static tk::Surface expected(800, 600);
  const tk::Rect whole{0, 0, w, h};
  const bool fits = w > 0 && h > 0 && w <= 800 && h <= 600;
  // Placed against the far corner, so that a copy one pixel too long runs off the surface.
  const int x = fits ? 800 - w : 0;
  const int y = fits ? 600 - h : 0;
  for (const uint32_t flags : {uint32_t{0}, tk::DDBLTFAST_SRCCOLORKEY}) {
    if (flags != 0) loaded.SetColourKey(0, 0);
    std::fill_n(screen.pixels(), kScreenPixels, kUnder);
    std::fill_n(expected.pixels(), kScreenPixels, kUnder);
    if (screen.BltFast(x, y, loaded, whole, flags) != fits)
      return "copy result does not match size";
    for (int row = 0; fits && row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        const uint16_t source = loaded.At(col, row);
        if (flags == 0 || source != 0) expected.Set(x + col, y + row, source);
      }
    }
    if (!std::equal(screen.pixels(), screen.pixels() + kScreenPixels, expected.pixels())) {
      return flags == 0 ? "plain copy drew the wrong pixels" : "keyed copy drew the wrong pixels";
    }
  }
  return "";
}

}  // namespace testing_support
