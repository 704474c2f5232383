#include "frontend/program.h"

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "battle/lifecycle.h"
#include "battle/online.h"
#include "battle/replay.h"
#include "frontend/command_line.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/dxfrmonline.h"
#include "frontend/settings.h"
#include "sim/digest.h"
#include "sim/step.h"
#include "toolkit/toolkit.h"

namespace veltrach {

namespace {

// How a replayed battle ended, in the words the game shows.
std::string EndOf(const BattleState& b) {
  switch (b.outcome) {
    case Outcome::Decided:
      return ResultMessage(b);
    case Outcome::Fault:
      return std::string("stopped on an error (") + FaultText(static_cast<Fault>(b.fault)) + ")";
    case Outcome::Playing:
      break;
  }
  return "left before it was decided";
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

}  // namespace

int CheckReplayFile(const std::string& path, std::ostream& out, std::ostream& err) {
  Replay replay;
  std::string why;
  if (!LoadReplay(path, replay, why)) {
    err << "veltrach: " << why << '\n';
    return 1;
  }
  BattleState final;
  const bool same = CheckReplay(replay, final, why);
  out << "result: " << EndOf(final) << '\n'
      << "frames: " << final.frame << '\n'
      << "digest: " << Hex(Digest(final)) << '\n';
  if (!same) {
    err << "veltrach: the replay " << path << " does not match its recording: " << why
        << " (recorded digest " << Hex(replay.digest) << ")\n";
    return 1;
  }
  return 0;
}

int RunProgram(const CommandLine& command) {
  int status = 0;
  try {
    if (command.host || !command.join.empty()) {
      // The online window, ready; Back from it leads to the menu. A host plays with its
      // settings' reload time and armour.
      ReadSettings();
      if (command.host) {
        dxfrmonline.OpenHosting(command.host_port);
      } else {
        dxfrmonline.OpenJoining(command.join);
      }
    } else if (command.replay.empty()) {
      dxfrmmenu.Show();
    } else {
      // A replay from the command line: its sound follows the settings, and leaving it ends the
      // program.
      ReadSettings();
      SetHomeWindow(nullptr);
      if (!OpenReplayWindow(command.replay)) tk::End(1);
    }
    for (;;) tk::WaitAndDoEvents();
  } catch (const tk::ProgramEnd& end) {
    status = end.code;
  } catch (const std::exception& e) {
    // Nothing outside a battle is expected to fail; if something does, say what and stop cleanly.
    std::cerr << "veltrach: " << e.what() << "\n";
    tk::MsgBox(std::string("Veltrach stopped: ") + e.what(), "Veltrach");
    status = 1;
  }
  // An online game still open ends cleanly: the others are told, the router's port is closed.
  LeaveOnline();
  tk::UnloadAll();
  return status;
}

}  // namespace veltrach
