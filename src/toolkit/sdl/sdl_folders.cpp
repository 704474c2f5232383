// Where the real program keeps a user's settings, and where it finds its fonts: copies beside the
// program in a portable folder, else the system's own fonts, found by name through fontconfig.
#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "toolkit/folders.h"
#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_internal.h"

namespace tk {

namespace platform {

std::string UserDataFolder() {
  // The same rule as SDL_GetPrefPath, without its side effect of creating the folder at every
  // start: a user who never saves leaves nothing behind.
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr) home = entry->pw_dir;
  }
  return UserDataFolderFor(std::getenv("XDG_DATA_HOME"), home);
}

}  // namespace platform

namespace sdl {
namespace {

struct Face {
  const char* file;
  const char* family;
  bool bold;
  // Where Debian's font packages put it, should fontconfig not know it.
  const char* packaged;
};

constexpr Face kFaces[] = {
    {"LiberationSans-Regular.ttf", "Liberation Sans", false,
     "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"},
    {"LiberationSans-Bold.ttf", "Liberation Sans", true,
     "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"},
    {"ComicNeue-Regular.otf", "Comic Neue", false,
     "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf"},
    {"ComicNeue-Bold.otf", "Comic Neue", true,
     "/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf"},
};

bool IsFile(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// The file of exactly that family and weight, or empty: fontconfig's nearest match for a family
// it lacks is some other font, which would change the look, so it is not taken.
std::string Fontconfig(const Face& face) {
  if (FcInit() == FcFalse) return "";
  const int weight = face.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string path;
  if (match != nullptr) {
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    int found_weight = -1;
    int found_slant = -1;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &found_weight) == FcResultMatch &&
        FcPatternGetInteger(match, FC_SLANT, 0, &found_slant) == FcResultMatch &&
        FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(face.family)) == 0 &&
        found_weight == weight && found_slant == FC_SLANT_ROMAN) {
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  return path;
}

}  // namespace

std::string FindFontFile(const std::string& file) {
  const std::string beside = platform::ProgramFolder() + "fonts/" + file;
  if (IsFile(beside)) return beside;
  for (const Face& face : kFaces) {
    if (file != face.file) continue;
    if (std::string found = Fontconfig(face); !found.empty() && IsFile(found)) return found;
    if (IsFile(face.packaged)) return face.packaged;
    throw std::runtime_error("cannot find the font " + std::string(face.family) +
                             (face.bold ? " Bold" : "") + ": not in " + beside +
                             ", not known to fontconfig, not at " + face.packaged +
                             " (install fonts-liberation and fonts-comic-neue)");
  }
  throw std::runtime_error("no font called " + file);
}

}  // namespace sdl
}  // namespace tk
