// The game as the web page runs it: start-up, the two timers, the keys, the
// game pads and the menus, each a handler the page's script calls, and the
// replay of a simulator run when the address asks for one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/game.h"
#include "engine/random.h"
#include "input/gamepad.h"
#include "input/key_bindings.h"
#include "input/key_route.h"
#include "net/clock.h"
#include "sound/events.h"
#include "sound/voice_out.h"
#include "trace/recording_random.h"
#include "web/key_settings.h"
#include "web/online_play.h"
#include "web/page_trace.h"
#include "web/replay.h"
#include "web/replay_watch.h"

namespace knl::web {

// The menu items the page's menu bar clicks; `n` is the item's index in its array.
enum class Item { begin = 0, end = 1, com = 2, player1 = 3, player2 = 4 };

// The page's shell, passed through; the last message's text is kept for the trace.
class MessageTap final : public Shell {
 public:
  explicit MessageTap(Shell& shell) : shell_(shell) {}
  void Present() override { shell_.Present(); }
  void Sync(const Controls& controls) override { shell_.Sync(controls); }
  void ShowMessage(const std::string& text, const std::string& title) override {
    last_ = text;
    shell_.ShowMessage(text, title);
  }
  void Quit() override { shell_.Quit(); }
  const std::string& Last() const { return last_; }

 private:
  Shell& shell_;
  std::string last_;
};

class Page final : private RouteEvents, private KeySink {
 public:
  explicit Page(Shell& shell);

  // Reads the address's parameters; false with a one-line *error on a bad one.
  bool Configure(const Parameters& parameters, std::string* error);
  // The address of the replay's key script, or empty.
  std::string KeysAddress() const;
  bool SetKeyScript(std::string_view text, std::string* error);
  // Seeds the random source, from the clock unless a replay names the seed,
  // and starts the game from the sheet.
  bool Start(const std::string& sheet_file, std::string* error);

  void Timer1();
  void Timer2();
  // The page's keys, as the game's key codes, go into the key route.
  void KeyDown(int code) { route_.KeyDown(code); }
  void KeyUp(int code) { route_.KeyUp(code); }
  // The page lost the keyboard: every held key is let go.
  void ReleaseAll() { route_.ReleaseKeys(); }
  // A key of the keyboard by its place: it plays the move the players bound
  // it to, as that move's game key code; a key bound to nothing plays nothing.
  void PhysicalKeyDown(PhysicalKey key) { route_.KeyPressed(key); }
  void PhysicalKeyUp(PhysicalKey key) { route_.KeyReleased(key); }

  // The players' keys, kept in the browser's storage as the desktop keeps
  // its file: the text read at start-up ("" when none; a broken one gives the
  // defaults and the returned line says why).
  std::string LoadKeySettings(std::string_view text);
  void SetBindings(const KeyBindings& bindings) { route_.SetBindings(bindings); }
  const KeyBindings& Bindings() const { return route_.Bindings(); }
  // The game's key code a KeyboardEvent.code plays, or 0.
  int BoundCode(std::string_view code) const { return Bindings().CodeOf(PhysicalKeyNamed(code)); }
  // The dialog: Begin on opening, Commit on OK, which returns the text to keep.
  KeySettingsEditor& Editor() { return editor_; }
  void BeginKeySettings();
  std::string CommitKeySettings();
  void Click(Item item, int n);

  // The browser's game pads, each by its index in navigator.getGamepads():
  // a button by its index in the "standard" layout, the left stick's x from
  // -1.0 to 1.0.
  void PadConnected(int pad) { route_.PadConnected(pad); }
  void PadDisconnected(int pad) { route_.PadDisconnected(pad); }
  void PadButtonChanged(int pad, int index, bool down);
  void PadStickChanged(int pad, double x);
  // Told the page's new title whenever a player gets or loses a pad.
  void OnCaption(std::function<void(const std::string& caption)> show) { show_caption_ = std::move(show); }
  const Gamepads& Pads() const { return route_.Pads(); }

  // Where the sounds play (the page's Web Audio): offline each as it falls
  // due; online every run of a fight tick, reconciled under rollback.
  void SoundThrough(sound::VoiceOut& voices);
  // The running fight tick's sounds, once: at its end, or just before its
  // result's dialog opens, from the state the tick presented.
  void HearTick();

  // Fight ticks run so far.
  std::int64_t FightTicks() const { return fight_ticks_; }
  Game& Core() { return game_; }
  // A replay file played on the page (web/replay_watch.h), and its address from `replay`.
  ReplayWatch& Watch() { return watch_; }
  const std::string& ReplayAddress() const { return replay_address_; }
  // The title: the pads' seats, online play's state (" — ﾈｯﾄ 1P, 48 ms,
  // relay") and " — ﾘﾌﾟﾚｲ" while a replay plays.
  std::string Caption() const;
  void ShowCaption();

  // Online play through the relay (web/online_play.h). The relay's address
  // comes from the page's own location.protocol and location.hostname and
  // its `relay` parameter; false with a one-line *error for a bad one.
  bool SetLocation(std::string_view protocol, std::string_view host, std::string* error);
  const std::string& RelayUrl() const { return relay_url_; }
  // How the page opens its pipe to the relay, and where its rooms' random numbers come from.
  void OnlineThrough(std::function<std::unique_ptr<Pipe>(const std::string& url)> open,
                     std::function<std::uint64_t()> nonce) {
    open_pipe_ = std::move(open);
    nonce_ = std::move(nonce);
  }
  void UseClock(const net::Clock& clock) { clock_ = &clock; }
  // "ﾙｰﾑ作成" and "ﾙｰﾑ参加..." (the code in any case, the dash may be left
  // out); false with a one-line *error where they cannot start.
  bool CreateRoom(std::string* error);
  bool JoinRoom(std::string_view code, std::string* error);
  // "切断".
  void Leave();
  // The page's net timer: the meeting or the session, what arrived and what fell due.
  void NetStep();
  // Inside a modal box a tick opened: only the session's keep-alive.
  void NetKeepAlive();
  // When NetStep next has something to do, in ms from now; -1 offline.
  int NetWakeMs() const { return online_ ? online_->WakeMs() : -1; }
  const OnlinePlay* Online() const { return online_.get(); }
  // Why the last meeting or session ended, once; empty when it was left.
  std::string TakeNetMessage();

  // The run's trace (window.knlTrace()), the simulator's --trace of the same run.
  const std::string& Trace() const { return trace_.Text(); }

 private:
  void StartPressed() override;
  void PadsChanged(const std::string& caption) override;
  // Where the route's keys go: the game's handlers, unless a replay plays.
  void Key(int code, bool down) override;
  // Starts a bout where F2 would, and writes its start into the trace.
  void BeginBout();
  bool StartOnline(bool create, std::uint64_t code, std::string* error);
  // A scripted run online: the creator's selection ticks wait for its guest.
  void ScriptedOnlineSelectTick();

  SplitMixRandom random_{0};
  trace::RecordingRandom draws_{random_};  // each tick's numbers, for the trace
  MessageTap shell_;
  Game game_;
  KeySettingsEditor editor_;
  KeyRoute route_{game_.s, *this};
  std::function<void(const std::string& caption)> show_caption_;
  std::unique_ptr<Replay> replay_;
  std::int64_t fight_ticks_ = 0;
  bool started_ = false;
  ReplayWatch watch_{game_, random_, kSheetFile};
  std::string replay_address_;
  void Play(const sound::SoundEvent& e);
  sound::VoiceOut* voices_ = nullptr;
  GameState before_{};
  bool hearing_ = false;
  PageTrace trace_;
  std::vector<run::KeyEvent> tick_keys_;  // the keys the next fight tick runs on
  std::int64_t run_ticks_ = 0;            // the run's fight ticks, as the simulator counts them
  std::int64_t bout_ = 0;
  int select_ticks_ = 0;  // selection ticks since the last bout

  std::string sheet_;
  std::uint64_t stage_seed_ = 0;
  Parameters parameters_;
  std::string relay_url_;
  std::string room_;  // the address's `room`: "create", a code, or empty
  std::function<std::unique_ptr<Pipe>(const std::string& url)> open_pipe_;
  std::function<std::uint64_t()> nonce_;
  net::WallClock wall_clock_;
  const net::Clock* clock_ = &wall_clock_;
  std::unique_ptr<OnlinePlay> online_;
  std::string net_message_;
  bool scripted_begun_ = false;
  std::string caption_;
};

}  // namespace knl::web
