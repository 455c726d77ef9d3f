// The sound's costs: one fight tick's 70 ms mixed with four voices playing
// (goal: under 20 µs, well below a tick's drawing), and making every sound at start-up.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/bank.h"
#include "sound/mixer.h"

namespace {

using knl::sound::Bank;
using knl::sound::Mixer;
using knl::sound::Sound;
using knl::sound::SoundEvent;

void BM_MixOneTickFourVoices(benchmark::State& state) {
  static const Bank bank;
  std::vector<std::int16_t> out(2 * knl::sound::kTickFrames);
  const Sound sounds[4] = {Sound::KnockOut, Sound::RingOut, Sound::Result, Sound::Charge};
  Mixer mixer;
  for (auto _ : state) {
    // The four start again whenever one has ended: a few nanoseconds, once in many ticks.
    if (mixer.Active() < 4) {
      mixer.StopAll();
      for (int i = 0; i < 4; ++i) {
        SoundEvent e;
        e.sound = sounds[i];
        e.fighter = static_cast<std::int8_t>(i % 2);
        mixer.Start(bank.Of(e), i * 100 - 150, 0);
      }
    }
    mixer.Mix(out.data(), knl::sound::kTickFrames);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixOneTickFourVoices)->Unit(benchmark::kMicrosecond);

void BM_SynthesiseEverySound(benchmark::State& state) {
  for (auto _ : state) {
    Bank bank;
    benchmark::DoNotOptimize(&bank);
  }
}
BENCHMARK(BM_SynthesiseEverySound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
