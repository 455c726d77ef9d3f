#include "devices/sdl_library.h"

#include <dlfcn.h>

namespace knl {
namespace {

template <typename Function>
bool Find(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

bool FindAll(void* library, SdlLibrary* sdl) {
  return Find(library, "SDL_SetHintWithPriority", &sdl->SetHintWithPriority) &&
         Find(library, "SDL_InitSubSystem", &sdl->InitSubSystem) &&
         Find(library, "SDL_QuitSubSystem", &sdl->QuitSubSystem) &&
         Find(library, "SDL_GetError", &sdl->GetError) && Find(library, "SDL_PollEvent", &sdl->PollEvent) &&
         Find(library, "SDL_GameControllerOpen", &sdl->GameControllerOpen) &&
         Find(library, "SDL_GameControllerClose", &sdl->GameControllerClose) &&
         Find(library, "SDL_GameControllerGetJoystick", &sdl->GameControllerGetJoystick) &&
         Find(library, "SDL_JoystickInstanceID", &sdl->JoystickInstanceID) &&
         Find(library, "SDL_OpenAudioDevice", &sdl->OpenAudioDevice) &&
         Find(library, "SDL_CloseAudioDevice", &sdl->CloseAudioDevice) &&
         Find(library, "SDL_PauseAudioDevice", &sdl->PauseAudioDevice) &&
         Find(library, "SDL_LockAudioDevice", &sdl->LockAudioDevice) &&
         Find(library, "SDL_UnlockAudioDevice", &sdl->UnlockAudioDevice);
}

}  // namespace

const SdlLibrary* Sdl(std::string* error) {
  static std::string why;
  static const SdlLibrary* const sdl = []() -> const SdlLibrary* {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* reason = dlerror();
      why = reason ? reason : "libSDL2-2.0.so.0 cannot be opened";
      return nullptr;
    }
    static SdlLibrary found;
    if (FindAll(library, &found)) return &found;
    why = "libSDL2-2.0.so.0 lacks functions the game uses";
    return nullptr;
  }();
  if (!sdl && error) *error = why;
  return sdl;
}

}  // namespace knl
