#include "web/page.h"

#include <chrono>

#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/select.h"
#include "engine/startup.h"
#include "input/key_settings_text.h"
#include "sound/bank.h"
#include "web/pad_layout.h"

namespace knl::web {

Page::Page(Shell& shell) : shell_(shell), game_(draws_, shell_) {
  route_.SendTo(static_cast<KeySink*>(this));  // the keys stop while a replay plays
}

bool Page::Configure(const Parameters& parameters, std::string* error) {
  if (ConfigureReplayFile(parameters, &replay_address_, &watch_, error)) return error->empty();
  run::Options options;
  bool active = false;
  if (!ParseReplay(parameters, &options, &active, error)) return false;
  if (active) replay_ = std::make_unique<Replay>(options);
  return true;
}

std::string Page::KeysAddress() const {
  return replay_ ? replay_->KeysAddress() : std::string();
}

bool Page::SetKeyScript(std::string_view text, std::string* error) {
  return !replay_ || replay_->SetKeyScript(text, error);
}

bool Page::Start(const std::string& sheet_file, std::string* error) {
  if (started_) return true;
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  random_ = SplitMixRandom(replay_ ? replay_->Seed() : static_cast<std::uint64_t>(now));
  watch_.StageSeed(random_.State());
  if (!Startup(game_, sheet_file, error)) return false;
  started_ = true;
  if (replay_ && replay_->AfterStartup(game_)) BeginBout();
  return true;
}

void Page::Timer2() {
  if (!game_.controls.Timer2) return;
  draws_.Clear();
  Timer2Tick(game_);
  ++select_ticks_;
  if (replay_ && replay_->AfterSelectTick(game_)) BeginBout();
}

void Page::BeginBout() {
  if (!started_ || !game_.controls.begin) return;
  draws_.Clear();
  ClickBegin(game_);
  if (!game_.controls.Timer1) return;
  trace_.Begin(++bout_, select_ticks_, draws_.Draws(), game_.s);
  select_ticks_ = 0;
  tick_keys_.clear();
}

void Page::Timer1() {
  if (!game_.controls.Timer1) return;
  if (watch_.Playing()) {
    draws_.Clear();
    if (watch_.Timer1()) ++fight_ticks_;
    if (!watch_.Playing()) ShowCaption();
    return;
  }
  ++fight_ticks_;
  ++run_ticks_;
  if (replay_) replay_->BeforeFightTick(game_, run_ticks_, &tick_keys_);
  before_ = game_.s;
  hearing_ = true;
  draws_.Clear();
  // The trace keeps the tick as it was shown, before a match end.
  FightTick(game_);
  trace_.Tick(run_ticks_, tick_keys_, draws_.Draws(), game_.s);
  tick_keys_.clear();
  if (game_.s.Over != 0) {
    MatchEnd(game_);
    trace_.End(bout_, game_.s.Over, shell_.Last(), game_.s);
  }
  HearTick();
  if (replay_) replay_->AfterFightTick(game_, run_ticks_);
}

void Page::HearTick() {
  if (!hearing_) return;
  hearing_ = false;
  const sound::TickSounds sounds = sound::TickEvents(before_, game_.s);
  for (int i = 0; i < sounds.count; ++i) Play(sounds.events[i]);
}

void Page::Play(const sound::SoundEvent& e) {
  if (play_) play_(sound::Bank::SlotOf(e), e.pan);
}

void Page::Key(int code, bool down) {
  if (watch_.Playing()) return;  // a replay plays its own keys
  if (game_.controls.Timer1) tick_keys_.push_back(run::KeyEvent{run_ticks_ + 1, down, code});
  if (down) {
    knl::KeyDown(game_.s, code);
  } else {
    knl::KeyUp(game_.s, code);
  }
}

std::string Page::LoadKeySettings(std::string_view text) {
  KeyBindings bindings = KeyBindings::Defaults();
  std::string error;
  if (!text.empty() && !ParseKeySettings(text, &bindings, &error)) {
    SetBindings(KeyBindings::Defaults());
    return "the kept keys: " + error + "; playing with the default keys";
  }
  SetBindings(bindings);
  return "";
}

void Page::BeginKeySettings() {
  ReleaseAll();
  editor_.Begin(Bindings());
}

std::string Page::CommitKeySettings() {
  SetBindings(editor_.Bindings());
  return FormatKeySettings(Bindings());
}

void Page::PadButtonChanged(int pad, int index, bool down) {
  PadButton button;
  if (StandardButton(index, &button)) route_.PadButtonChanged(pad, button, down);
}

void Page::PadStickChanged(int pad, double x) {
  route_.PadStickChanged(pad, StickValue(x));
}

void Page::StartPressed() {
  // Only where F2 would start a bout; the script sends no pad input while
  // the result dialog is open.
  BeginBout();
}

void Page::PadsChanged(const std::string&) {
  ShowCaption();
}

void Page::ShowCaption() {
  if (show_caption_) show_caption_(route_.Pads().Caption() + (watch_.Playing() ? " — ﾘﾌﾟﾚｲ" : ""));
}

void Page::Click(Item item, int n) {
  if (!started_) return;
  if (item == Item::com || item == Item::player1 || item == Item::player2)
    Play(sound::SoundEvent{});  // a click
  switch (item) {
    case Item::begin:
      BeginBout();
      break;
    case Item::end:
      ClickEnd(game_);
      break;
    case Item::com:
      ClickCom(game_, n);
      break;
    case Item::player1:
      ClickPlayer1(game_, n);
      break;
    case Item::player2:
      ClickPlayer2(game_, n);
      break;
  }
}

}  // namespace knl::web
