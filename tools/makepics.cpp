// Draws the game's bitmaps into the folder given on the command line, or with --icons the
// desktop icons into <folder>/<size>x<size>/apps/veltrach.png.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "art.h"
#include "png.h"

// Exits with 2 on a bad command line, 1 when drawing or writing throws, and 0 otherwise.
int main(int argc, char** argv) {
  using namespace veltrach::pics;
  // --icons counts only as the first of exactly two arguments. In both forms the folder is the
  // last argument.
  const bool icons = argc == 3 && std::string(argv[1]) == "--icons";
  if (argc != 2 && !icons) {
    std::fprintf(stderr, "usage: makepics <output folder>\n       makepics --icons <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[argc - 1];
  const std::pair<const char*, std::function<Image()>> pictures[] = {
      {"back.bmp", DrawBattlefield},   {"tanks.bmp", DrawTankSheet},  {"shellm.bmp", DrawShell},
      {"p1h.bmp", DrawPersonOnArrows}, {"p2h.bmp", DrawPersonOnWasd}, {"comp.bmp", DrawComputer},
      {"none.bmp", DrawEmptySlot},     {"icon.bmp", DrawIcon},
  };
  try {
    if (icons) {
      // Icon mode writes only these four PNG sizes and returns without drawing any bitmaps.
      for (int size : {48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path apps = folder / name / "apps";
        // create_directories does not fail when the folders already exist, so the tool can run
        // again over an earlier output.
        std::filesystem::create_directories(apps);
        std::vector<double> alpha;
        const Image icon = DrawDesktopIcon(size, alpha);
        WritePng(icon, alpha, (apps / "veltrach.png").string());
      }
      return 0;
    }
    std::filesystem::create_directories(folder);
    for (const auto& [name, draw] : pictures) WriteBmp(draw(), (folder / name).string());
    // The pad pictures are kept out of the table because each takes a number, giving pad1.bmp to
    // pad8.bmp.
    for (int pad = 1; pad <= 8; ++pad) {
      WriteBmp(DrawPersonOnPad(pad), (folder / ("pad" + std::to_string(pad) + ".bmp")).string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makepics: %s\n", e.what());
    return 1;
  }
  return 0;
}
