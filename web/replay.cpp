#include "web/replay.h"

#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/menus.h"

namespace knl::web {
namespace {

// The page's parameter names and the simulator options they stand for.
constexpr std::pair<const char*, const char*> kNames[] = {
    {"seed", "--seed"},
    {"p1", "--p1"},
    {"p2", "--p2"},
    {"cpu", "--cpu"},
    {"select-ticks", "--select-ticks"},
    {"keys", "--keys"},
    {"stop", "--ticks"},
};

const char* OptionOf(const std::string& name) {
  for (const auto& [parameter, option] : kNames) {
    if (name == parameter) return option;
  }
  return nullptr;
}

}  // namespace

bool ParseReplay(const Parameters& parameters, run::Options* options, bool* active, std::string* error) {
  std::vector<std::string> args;
  for (const auto& [name, value] : parameters) {
    if (const char* option = OptionOf(name)) args.push_back(std::string(option) + "=" + value);
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  *active = !args.empty();
  return run::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

bool Replay::SetKeyScript(std::string_view text, std::string* error) {
  next_key_ = 0;
  return run::ParseKeyScript(text, o_.keys_file, &keys_, error);
}

bool Replay::AfterSelectTick(Game& g) {
  ++select_ticks_;
  return BeginWhenDue(g);
}

bool Replay::BeginWhenDue(Game& g) {
  if (begun_ || !g.controls.Timer2 || select_ticks_ < o_.select_ticks) return false;
  begun_ = true;
  ClickCom(g, o_.cpu);
  ClickPlayer1(g, o_.p1);
  ClickPlayer2(g, o_.p2);
  return true;
}

void Replay::KeysFor(std::int64_t tick, std::vector<run::KeyEvent>* keys) {
  while (next_key_ < keys_.size() && keys_[next_key_].tick <= tick) {
    const run::KeyEvent& e = keys_[next_key_++];
    if (e.tick == tick) keys->push_back(e);
  }
}

void Replay::BeforeFightTick(Game& g, std::int64_t tick, std::vector<run::KeyEvent>* delivered) {
  const std::size_t first = delivered->size();
  KeysFor(tick, delivered);
  for (std::size_t i = first; i < delivered->size(); ++i) {
    const run::KeyEvent& e = (*delivered)[i];
    if (e.down) {
      KeyDown(g.s, e.code);
    } else {
      KeyUp(g.s, e.code);
    }
  }
}

void Replay::AfterFightTick(Game& g, std::int64_t tick) {
  if (tick >= o_.ticks && g.controls.Timer1) g.SetTimer1(false);
}

}  // namespace knl::web
