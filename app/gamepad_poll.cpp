#include "app/gamepad_poll.h"

#include <cstdio>

namespace knl {

PadPoller::PadPoller(Handlers handlers, PadStart start) : handlers_(std::move(handlers)), devices_(start) {
  if (!devices_.Started()) {
    std::fprintf(stderr, "karstenelumdra: no game pads, SDL could not start them: %s\n",
                 devices_.Error().c_str());
    return;
  }
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(kPadIdlePollMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
  // Pads already plugged in take their seats before the first frame.
  Poll();
}

void PadPoller::Poll() {
  devices_.Poll(pads_);
  const int interval = devices_.Open() > 0 ? kPadPollMs : kPadIdlePollMs;
  if (timer_.interval() != interval) timer_.setInterval(interval);
}

void PadPoller::SeatsChanged() {
  handlers_.caption(pads_.Caption());
}

}  // namespace knl
