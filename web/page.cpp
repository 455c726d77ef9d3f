#include "web/page.h"

#include <chrono>

#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/select.h"
#include "engine/startup.h"
#include "input/key_settings_text.h"
#include "net/room_code.h"
#include "run/escape.h"
#include "web/pad_layout.h"
#include "web/relay_address.h"

namespace knl::web {

Page::Page(Shell& shell) : shell_(shell), game_(draws_, shell_) {
  route_.SendTo(static_cast<KeySink*>(this));  // the keys stop while a replay plays
}

bool Page::Configure(const Parameters& parameters, std::string* error) {
  parameters_ = parameters;
  for (const auto& [name, value] : parameters) {
    if (name != "room") continue;
    std::uint64_t code = 0;
    if (value != "create" && !net::ParseRoomCode(value, &code)) {
      *error = "room wants create or a room's code such as K7QD-M2XA, not \"" +
               run::Escaped(value.substr(0, 32)) + "\"";
      return false;
    }
    room_ = value;
  }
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
  stage_seed_ = random_.State();
  watch_.StageSeed(stage_seed_);
  sheet_ = sheet_file;
  if (!Startup(game_, sheet_file, error)) return false;
  started_ = true;
  if (!room_.empty()) {
    // A room named by the address: a scripted run plays online, its guest as its fighter.
    std::uint64_t code = 0;
    const bool create = room_ == "create";
    if (!create) net::ParseRoomCode(room_, &code);
    if (replay_ && !create) ClickPlayer2(game_, replay_->Settings().p2);
    std::string why;
    if (!StartOnline(create, code, &why)) net_message_ = why;
    return true;
  }
  if (replay_ && replay_->AfterStartup(game_)) BeginBout();
  return true;
}

bool Page::SetLocation(std::string_view protocol, std::string_view host, std::string* error) {
  return RelayAddress(protocol, host, parameters_, &relay_url_, error);
}

bool Page::CreateRoom(std::string* error) {
  return StartOnline(true, 0, error);
}

bool Page::JoinRoom(std::string_view text, std::string* error) {
  std::uint64_t code = 0;
  if (!net::ParseRoomCode(text, &code)) {
    *error = "a room's code is 8 letters such as K7QD-M2XA";
    return false;
  }
  return StartOnline(false, code, error);
}

bool Page::StartOnline(bool create, std::uint64_t code, std::string* error) {
  if (!started_ || online_ || game_.controls.Timer1 || watch_.Playing()) {
    *error = "a bout or a connection is already under way";
    return false;
  }
  if (!open_pipe_ || relay_url_.empty()) {
    *error = "this page has no way to the relay";
    return false;
  }
  OnlineSetup setup;
  setup.create = create;
  setup.code = code;
  setup.nonce = nonce_ ? nonce_() : 1;
  setup.relay = relay_url_;
  setup.stage_seed = stage_seed_;
  setup.sheet = sheet_;
  if (replay_) {
    const run::Options& o = replay_->Settings();
    setup.tick_limit = static_cast<std::uint64_t>(o.ticks);
    setup.select_ticks = static_cast<std::uint32_t>(o.select_ticks);
  }
  net_message_.clear();
  scripted_begun_ = false;
  select_ticks_ = 0;
  online_ = std::make_unique<OnlinePlay>(game_, random_, draws_, trace_, open_pipe_(relay_url_), *clock_,
                                         setup, replay_.get());
  if (voices_) online_->SoundThrough(*voices_);
  online_->OnResult([this] { return shell_.Last(); });
  ShowCaption();
  return true;
}

void Page::Leave() {
  if (online_) online_->Leave();
  NetStep();
}

void Page::NetStep() {
  if (!online_) return;
  online_->Step();
  // A scripted run's one bout is over: the creator ends the run, as the simulator's does.
  if (replay_ && scripted_begun_ && online_->Creator() && online_->Ready()) online_->Finish();
  if (online_->Over()) {
    net_message_ = online_->Message();
    stage_seed_ = online_->StageSeed();
    online_.reset();
    if (replay_) replay_->PlayedOnline();
  }
  if (Caption() != caption_) ShowCaption();  // the net timer runs often; the title changes seldom
}

void Page::NetKeepAlive() {
  if (online_) online_->KeepAlive();
}

std::string Page::TakeNetMessage() {
  std::string message;
  message.swap(net_message_);
  return message;
}

void Page::Timer2() {
  if (!game_.controls.Timer2) return;
  if (online_ && replay_) return ScriptedOnlineSelectTick();
  draws_.Clear();
  Timer2Tick(game_);
  ++select_ticks_;
  if (replay_ && replay_->AfterSelectTick(game_)) BeginBout();
}

// As the simulator's networked creator: the selection ticks once the guest
// is there, the run's settings, then the bout; the guest waits for it. After
// the bout the run ends on both sides (NetStep).
void Page::ScriptedOnlineSelectTick() {
  if (scripted_begun_ || !online_->Creator() || !online_->Ready()) return;
  const run::Options& o = replay_->Settings();
  if (select_ticks_ < o.select_ticks) {
    Timer2Tick(game_);
    ++select_ticks_;
  }
  if (select_ticks_ < o.select_ticks) return;
  ClickCom(game_, o.cpu);
  ClickPlayer1(game_, o.p1);
  scripted_begun_ = online_->Begin();
}

void Page::BeginBout() {
  if (online_) {
    online_->Begin();  // the creator's; the session starts the bout on both sides
    return;
  }
  if (!started_ || !game_.controls.begin) return;
  draws_.Clear();
  ClickBegin(game_);
  if (!game_.controls.Timer1) return;
  trace_.Begin(++bout_, select_ticks_, draws_.Draws(), game_.s);
  select_ticks_ = 0;
  tick_keys_.clear();
}

void Page::Timer1() {
  if (!game_.controls.Timer1 || online_) return;  // online the session runs the fight ticks
  if (watch_.Playing()) {
    // A replay sounds as its bout did, tick by tick.
    before_ = game_.s;
    hearing_ = true;
    draws_.Clear();
    if (watch_.Timer1()) ++fight_ticks_;
    HearTick();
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

void Page::SoundThrough(sound::VoiceOut& voices) {
  voices_ = &voices;
  if (online_) online_->SoundThrough(voices);
}

void Page::Play(const sound::SoundEvent& e) {
  if (voices_) voices_->Start(e, 0);  // a one-shot: nothing takes it back
}

void Page::Key(int code, bool down) {
  if (watch_.Playing()) return;  // a replay plays its own keys
  if (online_) return online_->Key(code, down);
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

std::string Page::Caption() const {
  return route_.Pads().Caption() + (online_ ? online_->TitleSuffix() : "") +
         (watch_.Playing() ? " — ﾘﾌﾟﾚｲ" : "");
}

void Page::ShowCaption() {
  caption_ = Caption();
  if (show_caption_) show_caption_(caption_);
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
      if (online_) online_->Leave();  // the other side hears goodbye rather than silence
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
  if (online_ && item != Item::begin && item != Item::end) online_->Choice();
}

}  // namespace knl::web
