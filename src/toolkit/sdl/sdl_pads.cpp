// Game pads through SDL's GameController API and its built-in mapping database, so every pad SDL
// knows reads with the same buttons and axes. No pad, or no pad support at all, is not an error.
#include <SDL.h>

#include <map>

#include "toolkit/pads.h"
#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_internal.h"

namespace tk::sdl {
namespace {

bool pads_ready = false;
// Open controllers by joystick instance id, the id their events carry.
std::map<SDL_JoystickID, SDL_GameController*>& Open() {
  static std::map<SDL_JoystickID, SDL_GameController*> open;
  return open;
}

bool ButtonOf(uint8_t sdl_button, PadButton& out) {
  switch (sdl_button) {
    case SDL_CONTROLLER_BUTTON_A:
      out = PadButton::A;
      return true;
    case SDL_CONTROLLER_BUTTON_B:
      out = PadButton::B;
      return true;
    case SDL_CONTROLLER_BUTTON_X:
      out = PadButton::X;
      return true;
    case SDL_CONTROLLER_BUTTON_Y:
      out = PadButton::Y;
      return true;
    case SDL_CONTROLLER_BUTTON_BACK:
      out = PadButton::Back;
      return true;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      out = PadButton::Guide;
      return true;
    case SDL_CONTROLLER_BUTTON_START:
      out = PadButton::Start;
      return true;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      out = PadButton::LeftStick;
      return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      out = PadButton::RightStick;
      return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      out = PadButton::LeftShoulder;
      return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      out = PadButton::RightShoulder;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      out = PadButton::DpadUp;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      out = PadButton::DpadDown;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      out = PadButton::DpadLeft;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      out = PadButton::DpadRight;
      return true;
    default:
      return false;  // paddles, touchpads and the like mean nothing to the game
  }
}

bool AxisOf(uint8_t sdl_axis, PadAxis& out) {
  switch (sdl_axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      out = PadAxis::LeftX;
      return true;
    case SDL_CONTROLLER_AXIS_LEFTY:
      out = PadAxis::LeftY;
      return true;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      out = PadAxis::RightX;
      return true;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      out = PadAxis::RightY;
      return true;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      out = PadAxis::TriggerLeft;
      return true;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      out = PadAxis::TriggerRight;
      return true;
    default:
      return false;
  }
}

}  // namespace

void InitPads() {
  if (pads_ready) return;
  // Pads that are there at start-up are announced by device-added events, like later ones.
  pads_ready = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

bool AnyPadOpen() {
  return !Open().empty();
}

void ClosePads() {
  for (auto& [id, controller] : Open()) SDL_GameControllerClose(controller);
  Open().clear();
  if (pads_ready) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  pads_ready = false;
}

bool TranslatePad(const SDL_Event& in, Event& out) {
  out = Event{};
  switch (in.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* controller = SDL_GameControllerOpen(in.cdevice.which);
      if (controller == nullptr) return false;  // a pad that cannot be opened is left alone
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      auto [it, added] = Open().emplace(id, controller);
      // Announced twice: keep the first handle, drop the reference this open took.
      if (!added) SDL_GameControllerClose(controller);
      out.type = EventType::PadAdded;
      out.device = id;
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = Open().find(in.cdevice.which);
      if (it == Open().end()) return false;
      SDL_GameControllerClose(it->second);
      Open().erase(it);
      out.type = EventType::PadRemoved;
      out.device = in.cdevice.which;
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      PadButton button{};
      if (Open().count(in.cbutton.which) == 0 || !ButtonOf(in.cbutton.button, button)) {
        return false;
      }
      out.type =
          in.type == SDL_CONTROLLERBUTTONDOWN ? EventType::PadButtonDown : EventType::PadButtonUp;
      out.device = in.cbutton.which;
      out.control = static_cast<int16_t>(button);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      PadAxis axis{};
      if (Open().count(in.caxis.which) == 0 || !AxisOf(in.caxis.axis, axis)) return false;
      out.type = EventType::PadAxis;
      out.device = in.caxis.which;
      out.control = static_cast<int16_t>(axis);
      out.value = in.caxis.value;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tk::sdl

namespace tk::platform {

void RumblePad(int32_t device, uint16_t low, uint16_t high, uint32_t ms) {
  auto it = sdl::Open().find(device);
  if (it == sdl::Open().end()) return;
  // Pads without motors answer with an error; there is nothing to do about it.
  SDL_GameControllerRumble(it->second, low, high, ms);
}

}  // namespace tk::platform
