// Game pads for the end-to-end tests, preloaded into the real game (LD_PRELOAD); never part of
// the game itself. This machine has no /dev/uinput, so the pads are SDL's own virtual game
// controllers, attached inside the game's process whenever the game looks for events (its calls
// of SDL_PollEvent and SDL_WaitEventTimeout pass through here first). The game cannot tell them
// from pads plugged into the machine: they arrive as SDL's device events and SDL maps them.
//
// The test writes one command a line to the pipe named by VELTRACH_PAD_SHIM_FIFO:
//   add NAME                 plugs in a pad called NAME
//   remove NAME              pulls it out
//   button NAME BUTTON 0|1   lets go of or presses a button (SDL's names: a, b, back, start,
//                            dpleft, rightshoulder, ...)
//   hold NAME BUTTON MS      presses a button and lets go of it once MS milliseconds have passed
//                            (the test's own timing would add the time it takes to look)
//   axis NAME AXIS VALUE     moves an axis (leftx, lefty, lefttrigger, ...) to -32768..32767
// and reads what happened in the file named by VELTRACH_PAD_SHIM_LOG, a line each:
//   attached NAME            the pad is plugged in; SDL tells the game at this same poll
//   ready NAME               the game has opened the pad it was given
//   removed NAME             the game has let go of the pad pulled out
//   did COMMAND              a button or axis is set (SDL reports it in this same poll), or a
//                            hold is over
//   rumble NAME LOW HIGH     the game shook the pad's motors (0 0 when the shake ends)
//   refused COMMAND: WHY     a command that could not be carried out
// Commands wait, in order, until the game has taken the last pad plugged in or pulled out (so a
// press written right after an add is never lost before the game has opened the pad) and until
// a hold is over.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sdl/virtual_pad.h"

namespace {

struct Pad {
  std::string name;
  SDL_Joystick* handle = nullptr;  // our own reference, for setting its buttons and axes
  SDL_JoystickID id = -1;
  bool plugged = false;
};

struct Shim {
  int fifo = -1;
  FILE* log = nullptr;
  std::string unread;  // bytes of a line not yet complete
  std::deque<std::string> commands;
  // Every pad ever plugged in: SDL may still call a pad's rumble while it goes away.
  std::vector<std::unique_ptr<Pad>> pads;
  std::map<std::string, Pad*> by_name;  // the pads plugged in now
  // The pad whose arrival or departure the game has yet to take; commands wait for it.
  Pad* awaited = nullptr;
  // The button held by a hold command, and when it is let go.
  struct Hold {
    std::string command;
    SDL_Joystick* handle = nullptr;
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
    Uint64 until_ms = 0;
  };
  std::unique_ptr<Hold> hold;
  bool started = false;
};

Shim& TheShim() {
  static Shim shim;
  return shim;
}

void Log(const std::string& line) {
  Shim& s = TheShim();
  if (s.log == nullptr) return;
  std::fprintf(s.log, "%s\n", line.c_str());
  std::fflush(s.log);
}

int Rumble(void* userdata, Uint16 low, Uint16 high) {
  const auto* pad = static_cast<const Pad*>(userdata);
  Log("rumble " + pad->name + " " + std::to_string(low) + " " + std::to_string(high));
  return 0;
}

bool Start() {
  Shim& s = TheShim();
  if (s.started) return true;
  // Pads can only be attached once the game has started SDL's joystick support.
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return false;
  s.started = true;
  if (const char* path = std::getenv("VELTRACH_PAD_SHIM_LOG"); path != nullptr && *path != 0) {
    s.log = std::fopen(path, "a");
  }
  if (const char* path = std::getenv("VELTRACH_PAD_SHIM_FIFO"); path != nullptr && *path != 0) {
    s.fifo = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (s.fifo < 0) Log(std::string("refused the pipe ") + path + ": " + std::strerror(errno));
  }
  return true;
}

void ReadCommands() {
  Shim& s = TheShim();
  if (s.fifo < 0) return;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(s.fifo, buffer, sizeof buffer);
    if (n <= 0) break;  // nothing more now, or no writer
    s.unread.append(buffer, static_cast<size_t>(n));
  }
  for (size_t end; (end = s.unread.find('\n')) != std::string::npos;) {
    std::string line = s.unread.substr(0, end);
    s.unread.erase(0, end + 1);
    if (!line.empty()) s.commands.push_back(line);
  }
}

int DeviceIndexOf(SDL_JoystickID id) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  }
  return -1;
}

void Add(const std::string& command, const std::string& name) {
  Shim& s = TheShim();
  if (s.by_name.count(name) != 0) {
    Log("refused " + command + ": plugged in already");
    return;
  }
  auto pad = std::make_unique<Pad>();
  pad->name = name;
  const std::string product = "Veltrach test pad " + name;
  const SDL_VirtualJoystickDesc desc = VirtualPad(product.c_str(), pad.get(), Rumble);
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) {
    Log("refused " + command + ": " + SDL_GetError());
    return;
  }
  pad->handle = SDL_JoystickOpen(index);
  if (pad->handle == nullptr) {
    Log("refused " + command + ": " + SDL_GetError());
    SDL_JoystickDetachVirtual(index);
    return;
  }
  pad->id = SDL_JoystickInstanceID(pad->handle);
  pad->plugged = true;
  Log("attached " + name);
  s.by_name[name] = pad.get();
  s.awaited = pad.get();
  s.pads.push_back(std::move(pad));
}

void Remove(const std::string& command, const std::string& name) {
  Shim& s = TheShim();
  auto it = s.by_name.find(name);
  if (it == s.by_name.end()) {
    Log("refused " + command + ": not plugged in");
    return;
  }
  Pad* pad = it->second;
  s.by_name.erase(it);
  SDL_JoystickClose(pad->handle);
  pad->handle = nullptr;
  const int index = DeviceIndexOf(pad->id);
  if (index < 0 || SDL_JoystickDetachVirtual(index) != 0) {
    Log("refused " + command + ": " + SDL_GetError());
    return;
  }
  pad->plugged = false;
  s.awaited = pad;
}

void SetControl(const std::string& command, const std::string& kind, const std::string& name,
                const std::string& control, long value) {
  Shim& s = TheShim();
  auto it = s.by_name.find(name);
  if (it == s.by_name.end()) {
    Log("refused " + command + ": not plugged in");
    return;
  }
  int result = -1;
  if (kind == "button" || kind == "hold") {
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(control.c_str());
    const bool hold = kind == "hold";
    if (button == SDL_CONTROLLER_BUTTON_INVALID || (hold && (value < 1 || value > 60000)) ||
        (!hold && value != 0 && value != 1)) {
      Log("refused " + command + ": no such button, state or time");
      return;
    }
    result = SDL_JoystickSetVirtualButton(it->second->handle, button,
                                          static_cast<Uint8>(hold || value != 0));
    if (result == 0 && hold) {
      s.hold = std::make_unique<Shim::Hold>();
      s.hold->command = command;
      s.hold->handle = it->second->handle;
      s.hold->button = button;
      s.hold->until_ms = SDL_GetTicks64() + static_cast<Uint64>(value);
      return;  // said once it is over
    }
  } else {
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(control.c_str());
    if (axis == SDL_CONTROLLER_AXIS_INVALID || value < -32768 || value > 32767) {
      Log("refused " + command + ": no such axis or position");
      return;
    }
    result = SDL_JoystickSetVirtualAxis(it->second->handle, axis, static_cast<Sint16>(value));
  }
  Log(result == 0 ? "did " + command : "refused " + command + ": " + SDL_GetError());
}

void Carry(const std::string& command) {
  std::istringstream words(command);
  std::string verb, name, control, extra;
  long value = 0;
  words >> verb >> name;
  if ((verb == "add" || verb == "remove") && !name.empty() && !(words >> extra)) {
    if (verb == "add") {
      Add(command, name);
    } else {
      Remove(command, name);
    }
  } else if ((verb == "button" || verb == "hold" || verb == "axis") &&
             (words >> control >> value) && !(words >> extra)) {
    SetControl(command, verb, name, control, value);
  } else {
    Log("refused " + command + ": not a command");
  }
}

// Whether a held button is let go by now.
bool HoldOver() {
  Shim& s = TheShim();
  if (s.hold == nullptr) return true;
  if (SDL_GetTicks64() < s.hold->until_ms) return false;
  const bool released = SDL_JoystickSetVirtualButton(s.hold->handle, s.hold->button, 0) == 0;
  Log(released ? "did " + s.hold->command : "refused " + s.hold->command + ": " + SDL_GetError());
  s.hold.reset();
  return true;
}

// Whether the game has taken the pad last plugged in or pulled out: opened it, or let it go.
bool GameCaughtUp() {
  Shim& s = TheShim();
  if (s.awaited == nullptr) return true;
  Pad& pad = *s.awaited;
  const bool open = SDL_GameControllerFromInstanceID(pad.id) != nullptr;
  if (open != pad.plugged) return false;
  Log((pad.plugged ? "ready " : "removed ") + pad.name);
  s.awaited = nullptr;
  return true;
}

void TakeCommands() {
  if (!Start()) return;
  ReadCommands();
  Shim& s = TheShim();
  while (GameCaughtUp() && HoldOver() && !s.commands.empty()) {
    const std::string command = s.commands.front();
    s.commands.pop_front();
    Carry(command);
  }
}

template <typename F>
F Real(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "pad shim: no %s to wrap\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(symbol);
}

}  // namespace

extern "C" {

int SDL_PollEvent(SDL_Event* event) {
  static const auto real = Real<int (*)(SDL_Event*)>("SDL_PollEvent");
  TakeCommands();
  return real(event);
}

// The game looks at its events through SDL_PumpEvents too (at most once a millisecond).
void SDL_PumpEvents(void) {
  static const auto real = Real<void (*)(void)>("SDL_PumpEvents");
  TakeCommands();
  real();
}

int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
  static const auto real = Real<int (*)(SDL_Event*, int)>("SDL_WaitEventTimeout");
  TakeCommands();
  return real(event, timeout);
}

}  // extern "C"
