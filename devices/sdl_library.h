// SDL, opened when the game first needs it (the pads, the sound device), not
// loaded with the program: the library brings sound, Wayland and codec
// libraries along that would hold up the window's start. The game uses SDL's
// headers and calls it only through this table.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace knl {

struct SdlLibrary {
  decltype(&SDL_SetHintWithPriority) SetHintWithPriority = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_GameControllerOpen) GameControllerOpen = nullptr;
  decltype(&SDL_GameControllerClose) GameControllerClose = nullptr;
  decltype(&SDL_GameControllerGetJoystick) GameControllerGetJoystick = nullptr;
  decltype(&SDL_JoystickInstanceID) JoystickInstanceID = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&SDL_LockAudioDevice) LockAudioDevice = nullptr;
  decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice = nullptr;
};

// The library, opened on the first call; null, with the reason in *error,
// when it cannot be opened or lacks a function.
const SdlLibrary* Sdl(std::string* error = nullptr);

}  // namespace knl
