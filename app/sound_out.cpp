#include "app/sound_out.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "devices/sdl_library.h"

namespace knl {
namespace {

// The sound libraries below SDL (ALSA's above all) write their own lines on
// stderr when there is no device; the game says it once, in its own words.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

SoundOut::SoundOut() = default;

SoundOut::~SoundOut() {
  if (device_ == 0) return;  // SDL was never opened for sound
  Sdl()->CloseAudioDevice(device_);
  Sdl()->QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundOut::Open() {
  if (tried_) return;
  tried_ = true;
  bank_ = std::make_unique<sound::Bank>();
  player_ = std::make_unique<sound::Player>(*bank_);
  OpenDevice();
  if (device_ == 0) {
    if (failure_.empty()) failure_ = "no audio device";
    std::fprintf(stderr, "karstenelumdra: no sound (%s); the game goes on silently\n", failure_.c_str());
    return;
  }
  Sdl()->PauseAudioDevice(device_, on_ ? 0 : 1);
}

void SoundOut::OpenDevice() {
  const QuietStderr quiet;
  const SdlLibrary* sdl = Sdl(&failure_);
  if (!sdl) return;
  // The toolkit handles Ctrl+C and termination; SDL would turn them into quit events nobody reads.
  sdl->SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
    failure_ = sdl->GetError();
  } else {
    SDL_AudioSpec want{};
    want.freq = sound::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // about 11 ms: a correction's stop is heard at once
    want.callback = &SoundOut::Fill;
    want.userdata = this;
    // SDL converts to whatever the device takes; the game always mixes 48 kHz stereo.
    device_ = sdl->OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
      failure_ = sdl->GetError();
      sdl->QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
}

void SoundOut::Fill(void* self, Uint8* stream, int bytes) {
  auto* out = static_cast<SoundOut*>(self);
  out->player_->Mix(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
}

template <typename Change>
void SoundOut::WithPlayer(Change change) {
  if (!player_) return;
  if (device_ != 0) Sdl()->LockAudioDevice(device_);
  change(*player_);
  if (device_ != 0) Sdl()->UnlockAudioDevice(device_);
}

void SoundOut::SetOn(bool on) {
  on_ = on;
  if (!on) WithPlayer([](sound::Player& p) { p.Reset(); });
  if (device_ != 0) Sdl()->PauseAudioDevice(device_, on ? 0 : 1);
}

void SoundOut::AfterTick(std::int64_t tick, const GameState& s, bool replay) {
  if (!on_) return;
  Open();
  const sound::TickSounds sounds = sound::TickEvents(before_, s);
  WithPlayer([&](sound::Player& p) { p.TickRan(tick, sounds, replay); });
}

void SoundOut::Confirmed(std::int64_t tick) {
  WithPlayer([&](sound::Player& p) { p.Confirmed(tick); });
}

void SoundOut::NewBout() {
  WithPlayer([](sound::Player& p) { p.NewBout(); });
}

void SoundOut::Click() {
  if (!on_) return;
  Open();
  sound::SoundEvent click;
  click.sound = sound::Sound::Click;
  WithPlayer([&](sound::Player& p) { p.Play(click); });
}

std::int64_t SoundOut::SoundsStarted() {
  std::int64_t n = 0;
  WithPlayer([&](sound::Player& p) { n = p.Started(); });
  return n;
}

}  // namespace knl
