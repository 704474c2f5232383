// SDL's virtual game controller as the tests plug one in: every button and axis SDL's game
// controllers have, so that SDL maps it as one, and a rumble that the test hears of.
#pragma once

#include <SDL.h>

inline SDL_VirtualJoystickDesc VirtualPad(const char* name, void* userdata,
                                          int (*rumble)(void* userdata, Uint16 low, Uint16 high)) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = name;  // SDL keeps a copy
  desc.userdata = userdata;
  desc.Rumble = rumble;
  return desc;
}
