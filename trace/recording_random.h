// The game's random source, with every number it hands out kept for the trace.
#pragma once

#include <vector>

#include "engine/random.h"

namespace knl::trace {

class RecordingRandom final : public Random {
 public:
  explicit RecordingRandom(Random& source) : source_(source) {}
  float Rnd() override {
    const float r = source_.Rnd();
    draws_.push_back(r);
    return r;
  }
  // The numbers drawn since the last Clear, in draw order.
  const std::vector<float>& Draws() const { return draws_; }
  void Clear() { draws_.clear(); }

 private:
  Random& source_;
  std::vector<float> draws_;
};

}  // namespace knl::trace
