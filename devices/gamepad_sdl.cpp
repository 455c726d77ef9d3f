#include "devices/gamepad_sdl.h"

#include "devices/sdl_library.h"

namespace knl {
namespace {

// By position: south is A on an Xbox pad, cross on a PlayStation pad, B on a Switch pad.
bool ButtonOf(Uint8 sdl_button, PadButton* button) {
  switch (sdl_button) {
    case SDL_CONTROLLER_BUTTON_A:
      *button = PadButton::kSouth;
      return true;
    case SDL_CONTROLLER_BUTTON_B:
      *button = PadButton::kEast;
      return true;
    case SDL_CONTROLLER_BUTTON_X:
      *button = PadButton::kWest;
      return true;
    case SDL_CONTROLLER_BUTTON_Y:
      *button = PadButton::kNorth;
      return true;
    case SDL_CONTROLLER_BUTTON_START:
      *button = PadButton::kStart;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      *button = PadButton::kDpadLeft;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      *button = PadButton::kDpadRight;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool StartSdlPads(std::string* error) {
  const SdlLibrary* sdl = Sdl(error);
  if (!sdl) return false;
  // The toolkit handles Ctrl+C and termination; SDL would turn them into quit events nobody reads.
  sdl->SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  // Face buttons by position, also on pads whose labels are swapped.
  sdl->SetHintWithPriority(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0", SDL_HINT_OVERRIDE);
  if (sdl->InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) return true;
  if (error) *error = sdl->GetError();
  return false;
}

SdlPads::SdlPads(PadStart start) {
  started_ = start(&error_);
}

SdlPads::~SdlPads() {
  if (!started_) return;
  const SdlLibrary* sdl = Sdl();
  if (!sdl) return;
  for (const auto& [id, controller] : open_) sdl->GameControllerClose(controller);
  sdl->QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlPads::Poll(Gamepads& pads) {
  if (!started_) return;
  const SdlLibrary* sdl = Sdl();
  if (!sdl) return;
  SDL_Event event;
  while (sdl->PollEvent(&event)) {
    switch (event.type) {
      case SDL_CONTROLLERDEVICEADDED: {
        SDL_GameController* controller = sdl->GameControllerOpen(event.cdevice.which);
        if (!controller) break;
        const int id = sdl->JoystickInstanceID(sdl->GameControllerGetJoystick(controller));
        // Opening an open pad again only counts one more reference to it.
        if (!open_.emplace(id, controller).second) {
          sdl->GameControllerClose(controller);
          break;
        }
        pads.Connect(id);
        break;
      }
      case SDL_CONTROLLERDEVICEREMOVED: {
        const auto it = open_.find(event.cdevice.which);
        if (it == open_.end()) break;
        sdl->GameControllerClose(it->second);
        open_.erase(it);
        pads.Disconnect(event.cdevice.which);
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        PadButton button;
        if (open_.count(event.cbutton.which) && ButtonOf(event.cbutton.button, &button))
          pads.Button(event.cbutton.which, button, event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      }
      case SDL_CONTROLLERAXISMOTION:
        if (open_.count(event.caxis.which) && event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
          pads.StickX(event.caxis.which, event.caxis.value);
        break;
      default:
        break;
    }
  }
}

}  // namespace knl
