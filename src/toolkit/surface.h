// RGB565 surfaces in memory and the unclipped, optionally colour-keyed rectangle copy that every
// frame of a battle is drawn with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

// Left, top, right, bottom in pixels; right and bottom are exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A place on a surface: the left and top of a copy.
struct Point {
  int32_t x = 0, y = 0;
};

// BltFast flags, with their DirectDraw values.
constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 1;
constexpr uint32_t DDBLTFAST_WAIT = 16;

// Packs 8-bit channels into a 16-bit 5-6-5 pixel.
constexpr uint16_t Rgb565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return width_; }  // in pixels
  // Writing through the pointer counts as a change made when it is taken: the next whole copy
  // onto this surface is then a full one (see BltFast).
  uint16_t* pixels() {
    Changed();
    return pixels_.data();
  }
  const uint16_t* pixels() const { return pixels_.data(); }
  uint16_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  void Set(int x, int y, uint16_t value) {
    Changed();
    pixels_[static_cast<size_t>(y) * width_ + x] = value;
  }
  void Fill(uint16_t value);

  // Source colour key: values from low to high are transparent in keyed copies.
  void SetColourKey(uint16_t low, uint16_t high);
  bool has_colour_key() const { return has_key_; }
  uint16_t key_low() const { return key_low_; }
  uint16_t key_high() const { return key_high_; }

  // Copies `source_rect` of `source` unscaled to (x, y) on this surface. Nothing is clipped: a
  // copy that does not lie wholly inside both surfaces draws nothing and returns false. With
  // DDBLTFAST_SRCCOLORKEY the source's key colours are left out.
  //
  // A whole, unkeyed copy of a same-sized surface (the field onto the back buffer, every frame)
  // puts back only what was drawn over since the last whole copy of that same, unchanged
  // source: the rectangles of the copies made onto this surface since. Anything else that
  // changes either surface makes the next whole copy a full one. The pixels are the same
  // either way.
  bool BltFast(int x, int y, const Surface& source, const Rect& source_rect, uint32_t flags);
  // Whether a copy of `source_rect` of `source` to (x, y) lies wholly inside both surfaces: the
  // test BltFast makes before it draws anything.
  bool Fits(int x, int y, const Surface& source, const Rect& source_rect) const;
  // The smallest part of `r` holding every pixel a keyed copy of it would draw (all of it
  // without a key); empty (all zero) when there is none.
  Rect KeyedBounds(const Rect& r) const;
  // The same rectangle of `source` to each place in turn, exactly as BltFast to each one by one
  // would draw it (a shell at every place of a frame), with the source checked once instead of
  // a call each. Returns how many were drawn.
  size_t BltFastEach(const std::vector<Point>& at, const Surface& source, const Rect& source_rect,
                     uint32_t flags);

  // Turns the partial restore above off (false) or on (true, the default) for all surfaces;
  // for checking and measuring it against plain full copies.
  static void SetPartialRestore(bool on);

  // Names the current pixels: any change gives a new name, and a copy or a swap carries it along.
  // The name is only made when asked for: a frame's hundreds of copies change it for nothing.
  uint64_t version() const {
    if (version_ == 0) version_ = NewVersion();
    return version_;
  }

  // Where `later` may differ from `earlier`: true, with the rectangles in `out`, when both are
  // whole copies of one and the same picture of a source with nothing but rectangles copied
  // over them since (a back buffer and the frame shown before it); false when only the whole
  // surface can say it. Those rectangles are what a screen showing `earlier` must be sent.
  static bool Differences(const Surface& earlier, const Surface& later, std::vector<Rect>& out);

 private:
  // Past this many rectangles drawn since a whole copy, a full copy is cheaper to keep track of.
  static constexpr size_t kMaxDrawn = 512;

  // Forgets what the last whole copy left, after a change no rectangle describes.
  void Changed();
  static uint64_t NewVersion();
  void CopyRect(int x, int y, const Surface& source, const Rect& r);
  void Remember(const Rect& drawn);
  // The whole of a same-sized source, putting back only what was drawn where it can; and keyed
  // copies other than the common one. Out of line, so that the copies of sprites stay short.
  [[gnu::noinline]] void WholeCopy(const Surface& source);
  [[gnu::noinline]] void KeyedRange(uint16_t* dst, const uint16_t* src, const Surface& source,
                                    int cols, int rows);

  int width_ = 0;
  int height_ = 0;
  std::vector<uint16_t> pixels_;
  bool has_key_ = false;
  uint16_t key_low_ = 0;
  uint16_t key_high_ = 0;
  // Names the current pixels: unique among all surfaces, carried along when a surface is copied
  // or swapped with its pixels, and 0 from a change until it is next asked for.
  mutable uint64_t version_ = 0;
  // Whether this surface is a whole copy of the source with version `restore_from_`, except for
  // the rectangles in `drawn_`.
  bool restorable_ = false;
  uint64_t restore_from_ = 0;
  std::vector<Rect> drawn_;
};

// Reads a BMP file of any common depth into an RGB565 surface (defined by the backends' shared
// bitmap unit, toolkit/sdl/sdl_bitmap.cpp, which borrows SDL's reader). Throws std::runtime_error
// naming the file and the reason when it cannot.
Surface LoadBitmapFile(const std::string& path);
// The same from bytes in memory; `what` names the source in messages.
Surface LoadBitmapMemory(const void* data, size_t size, const std::string& what);

}  // namespace tk
