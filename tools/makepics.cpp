// Draws the game's bitmaps into the folder given on the command line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "art.h"

int main(int argc, char** argv) {
  using namespace veltrach::pics;
  if (argc != 2) {
    std::fprintf(stderr, "usage: makepics <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::pair<const char*, std::function<Image()>> pictures[] = {
      {"back.bmp", DrawBattlefield},   {"tanks.bmp", DrawTankSheet},  {"shellm.bmp", DrawShell},
      {"p1h.bmp", DrawPersonOnArrows}, {"p2h.bmp", DrawPersonOnWasd}, {"comp.bmp", DrawComputer},
      {"none.bmp", DrawEmptySlot},     {"icon.bmp", DrawIcon},
  };
  try {
    std::filesystem::create_directories(folder);
    for (const auto& [name, draw] : pictures) WriteBmp(draw(), (folder / name).string());
    for (int pad = 1; pad <= 8; ++pad) {
      WriteBmp(DrawPersonOnPad(pad), (folder / ("pad" + std::to_string(pad) + ".bmp")).string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makepics: %s\n", e.what());
    return 1;
  }
  return 0;
}
