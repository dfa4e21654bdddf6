#pragma once

#include <memory>
#include <string>

#include "platform/input/input_system.h"

namespace platform::input {

// The SDL2 backend. Keyboard and mouse come from SDL's event stream (watched
// as events are queued, so whoever pumps the queue, the state is current);
// controllers are SDL joysticks, read through SDL's game-controller mapping
// when SDL knows the pad. Force feedback uses the haptic interface on devices
// with a constant-force effect (wheels) and the rumble motors otherwise.
std::unique_ptr<InputSystem> CreateSdlInputSystem(std::string* error);

// How an SDL joystick is classified: device type with subtype, from SDL's
// joystick type (an SDL_JoystickType value), whether SDL maps it as a game
// controller and its number of axes (a wheel's axes tell its pedals).
uint32_t DevTypeFromSdl(int sdlType, bool gameController, int axes);

}  // namespace platform::input
