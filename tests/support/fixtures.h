// Small helpers shared by the tests: scripted random numbers, a shell that
// records what the game asks of it, a synthetic sprite sheet and a started game.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/game.h"
#include "engine/random.h"
#include "gfx/surface.h"

namespace knl::test {

// Hands out the given numbers in order and counts the draws; drawing past the
// end fails the test and gives 0.
class ScriptedRandom final : public Random {
 public:
  ScriptedRandom() = default;
  explicit ScriptedRandom(std::vector<float> values) : values_(std::move(values)) {}
  float Rnd() override;
  void Set(std::vector<float> values) {
    values_ = std::move(values);
    next_ = 0;
  }
  std::size_t Draws() const { return next_; }

 private:
  std::vector<float> values_;
  std::size_t next_ = 0;
};

// A real generator that also counts its draws.
class CountingRandom final : public Random {
 public:
  explicit CountingRandom(std::uint64_t seed) : inner_(seed) {}
  float Rnd() override {
    ++draws_;
    return inner_.Rnd();
  }
  std::size_t Draws() const { return draws_; }

 private:
  SplitMixRandom inner_;
  std::size_t draws_ = 0;
};

class RecordingShell final : public Shell {
 public:
  void Present() override { ++presents; }
  void Sync(const Controls& c) override {
    last = c;
    ++syncs;
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    messages.push_back(text);
    titles.push_back(title);
  }
  void Quit() override { ++quits; }

  int presents = 0;
  int syncs = 0;
  int quits = 0;
  Controls last;
  std::vector<std::string> messages;
  std::vector<std::string> titles;
};

// The colour of the figure in the image cell of a fixture sheet.
Rgb FixtureColour(int chara, int column);
// A 1920 x 384 sheet: every figure a 16 x 24 block at (24, 20) of its cell in a
// colour that tells character and column apart, with the matching mask.
void MakeFixtureSheet(Surface& sheet);
// The fixture sheet written once as a BMP file; returns its path.
const std::string& FixtureSheetFile();

// A game that has run the real start-up on the fixture sheet, with the
// selection screen open.
struct StartedGame {
  explicit StartedGame(std::uint64_t seed = 1);
  CountingRandom rnd;
  RecordingShell shell;
  Game g;
};

}  // namespace knl::test
