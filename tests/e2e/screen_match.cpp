// Which of some pictures a region of the X screen shows, for the end-to-end scripts. One grab of
// the region is compared in memory with every picture; a screenshot through ImageMagick costs a
// few hundred milliseconds per picture, long enough to miss a state the game shows for a moment
// and to load the machine the game runs on.
//
//   screen_match X Y TIMEOUT PICTURE.ppm...
//
// Looks at the region at screen (X, Y) the size of the pictures (binary PPM, all one size) until
// it matches one of them or TIMEOUT seconds have passed (0: one look). On a match, prints the
// picture's place in the list (1 for the first) and exits 0; otherwise prints how many pixels of
// each picture differed at the last look and exits 1. Usage errors exit 2.
//
//   screen_match --digest X Y WIDTH HEIGHT
//
// Prints a digest of the region as it is, exactly: FNV-1a (64 bits, one step a pixel over
// 0xRRGGBB, row by row) in 16 hexadecimal digits, the digest the game's VELTRACH_SCREEN_LOG
// gives of what its window must show.
//
// The screen holds the game's 16-bit colours widened to 24 bits again, so a channel may be off by
// that rounding; a pixel differs when a channel is off by more than kTolerance.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTolerance = 12;

struct Picture {
  std::string path;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "screen_match: %s\n", why.c_str());
  std::exit(2);
}

// The header of a binary PPM: "P6", width, height, maxval, each after white space or comments.
bool ReadHeaderNumber(const std::string& bytes, size_t& at, int& value) {
  while (at < bytes.size()) {
    const char c = bytes[at];
    if (c == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else {
      break;
    }
  }
  value = 0;
  const size_t start = at;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - start < 6) {
    value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  return at > start;
}

Picture Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Picture p;
  p.path = path;
  size_t at = 2;
  int maxval = 0;
  if (bytes.rfind("P6", 0) != 0 || !ReadHeaderNumber(bytes, at, p.width) ||
      !ReadHeaderNumber(bytes, at, p.height) || !ReadHeaderNumber(bytes, at, maxval) ||
      maxval != 255 || p.width <= 0 || p.height <= 0) {
    Fail(path + " is not an 8-bit binary PPM");
  }
  ++at;  // the one white-space byte before the pixels
  const size_t size = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3;
  if (bytes.size() < at + size) Fail(path + " is cut short");
  p.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return p;
}

int Shift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1UL) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

bool x_error = false;
int NoteError(Display*, XErrorEvent*) {
  x_error = true;
  return 0;
}

// The region as 8-bit RGB, or empty if the server would not give it (say, off the screen).
std::vector<unsigned char> Grab(Display* display, int x, int y, int width, int height) {
  x_error = false;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  XSync(display, False);
  if (image == nullptr || x_error) {
    if (image != nullptr) XDestroyImage(image);
    return {};
  }
  const int rs = Shift(image->red_mask), gs = Shift(image->green_mask),
            bs = Shift(image->blue_mask);
  const unsigned long rm = image->red_mask >> rs, gm = image->green_mask >> gs,
                      bm = image->blue_mask >> bs;
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  size_t i = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned long pixel = XGetPixel(image, col, row);
      rgb[i++] = static_cast<unsigned char>(((pixel >> rs) & rm) * 255 / rm);
      rgb[i++] = static_cast<unsigned char>(((pixel >> gs) & gm) * 255 / gm);
      rgb[i++] = static_cast<unsigned char>(((pixel >> bs) & bm) * 255 / bm);
    }
  }
  XDestroyImage(image);
  return rgb;
}

long Differing(const std::vector<unsigned char>& shot, const Picture& p) {
  long count = 0;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(int{shot[i + c]} - int{p.rgb[i + c]}) > kTolerance) {
        ++count;
        break;
      }
    }
  }
  return count;
}

int PrintDigest(int argc, char** argv) {
  if (argc != 6) Fail("usage: screen_match --digest X Y WIDTH HEIGHT");
  const int width = std::atoi(argv[4]);
  const int height = std::atoi(argv[5]);
  if (width <= 0 || height <= 0) Fail("the region's size must be above 0");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open the display");
  XSetErrorHandler(NoteError);
  const auto shot = Grab(display, std::atoi(argv[2]), std::atoi(argv[3]), width, height);
  XCloseDisplay(display);
  if (shot.empty()) Fail("the region is not on the screen");
  uint64_t digest = 14695981039346656037ULL;
  for (size_t i = 0; i + 2 < shot.size(); i += 3) {
    const uint64_t rgb = (uint64_t{shot[i]} << 16) | (uint64_t{shot[i + 1]} << 8) | shot[i + 2];
    digest = (digest ^ rgb) * 1099511628211ULL;
  }
  std::printf("%016llx\n", static_cast<unsigned long long>(digest));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--digest") return PrintDigest(argc, argv);
  if (argc < 5) Fail("usage: screen_match X Y TIMEOUT PICTURE.ppm...");
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  const double timeout = std::atof(argv[3]);
  std::vector<Picture> pictures;
  for (int i = 4; i < argc; ++i) pictures.push_back(Load(argv[i]));
  for (const Picture& p : pictures) {
    if (p.width != pictures[0].width || p.height != pictures[0].height) {
      Fail(p.path + " is not the size of " + pictures[0].path);
    }
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open the display");
  XSetErrorHandler(NoteError);

  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  std::vector<long> last(pictures.size(), -1);
  for (;;) {
    const auto shot = Grab(display, x, y, pictures[0].width, pictures[0].height);
    if (!shot.empty()) {
      for (size_t k = 0; k < pictures.size(); ++k) {
        last[k] = Differing(shot, pictures[k]);
        if (last[k] == 0) {
          std::printf("%zu\n", k + 1);
          XCloseDisplay(display);
          return 0;
        }
      }
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(display);
  for (size_t k = 0; k < pictures.size(); ++k) {
    if (last[k] < 0) {
      std::printf("%s: the region is not on the screen\n", pictures[k].path.c_str());
    } else {
      std::printf("%s: %ld pixels differ\n", pictures[k].path.c_str(), last[k]);
    }
  }
  return 1;
}
