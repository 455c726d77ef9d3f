#include "app/gamepad_poll.h"

#include <cstdio>

namespace knl {

PadPoller::PadPoller(Gamepads& pads, PadStart start) : pads_(pads), start_(start) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(kPadIdlePollMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
}

void PadPoller::Start() {
  if (devices_) return;
  devices_ = std::make_unique<SdlPads>(start_);
  if (!devices_->Started()) {
    std::fprintf(stderr, "karstenelumdra: no game pads, SDL could not start them: %s\n",
                 devices_->Error().c_str());
    return;
  }
  timer_.start();
  // Pads already plugged in take their seats at once.
  Poll();
}

void PadPoller::Poll() {
  if (!devices_) return;
  devices_->Poll(pads_);
  const int interval = devices_->Open() > 0 ? kPadPollMs : kPadIdlePollMs;
  if (timer_.interval() != interval) timer_.setInterval(interval);
}

}  // namespace knl
