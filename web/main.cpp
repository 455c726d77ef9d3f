// KARSTEneLUMDRA in a web page: the page's script (knl.js) calls these
// handlers; each runs on the page's one thread, one at a time.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "engine/game.h"
#include "input/physical_key.h"
#include "run/key_script.h"
#include "sound/bank.h"
#include "web/keymap.h"
#include "web/page.h"
#include "web/the_page.h"
#include "web/web_shell.h"
#include "web/ws_pipe.h"

namespace {

// A sound of the bank starts `skip` frames in (its id, 0 for none); a voice stops by its id.
EM_JS(int, JsStartSound, (int slot, int pan, int skip), { return KNL.startSound(slot, pan, skip); });
EM_JS(void, JsStopSound, (int voice), { KNL.stopSound(voice); });
EM_JS(void, JsAddSound, (int slot, const std::int16_t* samples, int frames),
      { KNL.addSound(slot, HEAP16.subarray(samples >> 1, (samples >> 1) + frames)); });

// The page's voices are Web Audio's, each sound by its slot in the bank.
class WebVoices final : public knl::sound::VoiceOut {
 public:
  std::uint32_t Start(const knl::sound::SoundEvent& e, int skip) override {
    return static_cast<std::uint32_t>(JsStartSound(knl::sound::Bank::SlotOf(e), e.pan, skip));
  }
  void Stop(std::uint32_t voice) override { JsStopSound(static_cast<int>(voice)); }
};

}  // namespace

namespace knl::web {

WebShell& TheShell() {
  static WebShell shell;
  return shell;
}

Page& ThePage() {
  static Page* page = [] {
    // The game and its surfaces are large; they live on the heap for the whole run.
    auto* p = new Page(TheShell());
    TheShell().Watch(&p->Core().v.Main);
    TheShell().BeforeModal([p] {
      p->HearTick();  // the knock-out sounds as the result's dialog opens
      p->ReleaseAll();
    });
    static WebVoices voices;
    p->SoundThrough(voices);
    p->OnCaption([](const std::string& caption) { TheShell().ShowCaption(caption); });
    // The room's nonce from the browser's secure random numbers, never from the game's.
    p->OnlineThrough([](const std::string& url) { return std::make_unique<WsPipe>(url); },
                     [] {
                       std::random_device device;
                       return (std::uint64_t{device()} << 32) | device();
                     });
    return p;
  }();
  return *page;
}

}  // namespace knl::web

namespace {

using knl::web::ThePage;
using knl::web::TheShell;

// The text handed back to the script stays valid until the next call.
const char* Answer(const std::string& text) {
  static std::string answer;
  answer = text;
  return answer.c_str();
}

std::string& KeyScriptBuffer() {
  static std::string bytes;
  return bytes;
}

// "name=value" lines, one parameter of the address each.
knl::web::Parameters ParseLines(std::string_view text) {
  knl::web::Parameters parameters;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    parameters.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return parameters;
}

template <typename Handler>
void Run(Handler handler) {
  TheShell().BeginHandler();
  handler();
  TheShell().Show();
}

// The sounds, made once when the page first asks: the browser allows sound
// only after the player's first key or click, so start-up never waits for them.
const knl::sound::Bank& TheBank() {
  static const knl::sound::Bank* bank = new knl::sound::Bank();
  return *bank;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* knl_configure(const char* parameters) {
  std::string error;
  ThePage().Configure(ParseLines(parameters), &error);
  return Answer(error);
}

EMSCRIPTEN_KEEPALIVE const char* knl_keys_address() {
  return Answer(ThePage().KeysAddress());
}

// A key script's bytes, NUL bytes and all, go through a buffer the script
// fills: the script asks for one of the script's size (at most one byte past
// the bound, so the reader can say the script is too large), writes it and
// then has it read.
EMSCRIPTEN_KEEPALIVE double knl_key_script_bound() {
  return static_cast<double>(knl::run::kMaxKeyScriptBytes);
}

EMSCRIPTEN_KEEPALIVE char* knl_key_script_buffer(double size) {
  const double bytes = size > 0 ? std::min(size, knl_key_script_bound() + 1) : 0;  // NaN too: none
  KeyScriptBuffer().assign(static_cast<std::size_t>(bytes), '\0');
  return KeyScriptBuffer().data();
}

EMSCRIPTEN_KEEPALIVE const char* knl_set_keys() {
  std::string error;
  ThePage().SetKeyScript(KeyScriptBuffer(), &error);
  KeyScriptBuffer() = std::string();
  return Answer(error);
}

EMSCRIPTEN_KEEPALIVE const char* knl_start() {
  std::string error;
  TheShell().BeginHandler();
  if (ThePage().Start(knl::kSheetFile, &error)) TheShell().Show();
  return Answer(error);
}

EMSCRIPTEN_KEEPALIVE void knl_timer1() {
  Run([] { ThePage().Timer1(); });
}

EMSCRIPTEN_KEEPALIVE void knl_timer2() {
  Run([] { ThePage().Timer2(); });
}

EMSCRIPTEN_KEEPALIVE int knl_virtual_key(const char* code) {
  return knl::web::VirtualKey(code);
}

// The players' keys: the kept text at start-up, every bindable key's name and
// the game code it plays, and the key dialog's cells, bindings and presets.
EMSCRIPTEN_KEEPALIVE const char* knl_keys_load(const char* text) {
  return Answer(ThePage().LoadKeySettings(text));
}

EMSCRIPTEN_KEEPALIVE const char* knl_key_names() {
  std::string names;
  for (knl::PhysicalKey key = 1; key <= knl::PhysicalKeyCount(); ++key) {
    names += knl::NameOf(key);
    names += '\n';
  }
  return Answer(names);
}

EMSCRIPTEN_KEEPALIVE int knl_bound_code(const char* name) {
  return ThePage().BoundCode(name);
}

EMSCRIPTEN_KEEPALIVE void knl_keys_begin() {
  ThePage().BeginKeySettings();
}

EMSCRIPTEN_KEEPALIVE const char* knl_keys_cell(int player, int move, int column) {
  return Answer(ThePage().Editor().Cell(player, move, column));
}

EMSCRIPTEN_KEEPALIVE const char* knl_keys_bind(int player, int move, int column, const char* name) {
  return Answer(ThePage().Editor().BindKey(player, move, column, name));
}

EMSCRIPTEN_KEEPALIVE const char* knl_keys_bind_button(int player, int move, int index) {
  return Answer(ThePage().Editor().BindButton(player, move, index));
}

EMSCRIPTEN_KEEPALIVE const char* knl_keys_preset(int n) {
  return Answer(ThePage().Editor().Preset(n));
}

EMSCRIPTEN_KEEPALIVE const char* knl_keys_commit() {
  return Answer(ThePage().CommitKeySettings());
}

// The player a pad plays, or -1.
EMSCRIPTEN_KEEPALIVE int knl_pad_seat(int pad) {
  return ThePage().Pads().SeatOf(pad);
}

// A key by its place (1..the number of bindable keys, in knl_key_names' order).
EMSCRIPTEN_KEEPALIVE void knl_key_down(int key) {
  ThePage().PhysicalKeyDown(key);
}

EMSCRIPTEN_KEEPALIVE void knl_key_up(int key) {
  ThePage().PhysicalKeyUp(key);
}

EMSCRIPTEN_KEEPALIVE void knl_release_all() {
  ThePage().ReleaseAll();
}

// The browser's game pads, by their index in navigator.getGamepads().
EMSCRIPTEN_KEEPALIVE void knl_pad_connected(int pad) {
  ThePage().PadConnected(pad);
}

EMSCRIPTEN_KEEPALIVE void knl_pad_disconnected(int pad) {
  ThePage().PadDisconnected(pad);
}

// A button of the "standard" layout; Start may begin a bout, so the canvas follows.
EMSCRIPTEN_KEEPALIVE void knl_pad_button(int pad, int index, int down) {
  Run([pad, index, down] { ThePage().PadButtonChanged(pad, index, down != 0); });
}

// The left stick's x, -1.0 to 1.0.
EMSCRIPTEN_KEEPALIVE void knl_pad_stick(int pad, double x) {
  ThePage().PadStickChanged(pad, x);
}

EMSCRIPTEN_KEEPALIVE void knl_click(int item, int n) {
  if (item < 0 || item > 4) return;
  Run([item, n] { ThePage().Click(static_cast<knl::web::Item>(item), n); });
}

// Replays: the address's `replay`, a file the page wrote into its file system
// played, its keys (1 pause, 2 step, 3 fast, 4 back), and how it stands
// (1 playing, 2 at double speed, 4 paused).
EMSCRIPTEN_KEEPALIVE const char* knl_replay_address() {
  return Answer(ThePage().ReplayAddress());
}

EMSCRIPTEN_KEEPALIVE const char* knl_play_replay(const char* file) {
  if (ThePage().Online()) return Answer("a replay plays offline, between bouts");
  std::string error;
  TheShell().BeginHandler();
  error = ThePage().Watch().Play(file);
  ThePage().ShowCaption();
  TheShell().Show();
  return Answer(error);
}

EMSCRIPTEN_KEEPALIVE void knl_replay_key(int key, int down) {
  if (key < 1 || key > 4) return;
  Run([key, down] {
    ThePage().Watch().Press(static_cast<knl::web::ReplayWatch::Key>(key), down != 0);
    ThePage().ShowCaption();
  });
}

EMSCRIPTEN_KEEPALIVE int knl_replay_state() {
  const knl::web::ReplayWatch& w = ThePage().Watch();
  return (w.Playing() ? 1 : 0) | (w.Fast() ? 2 : 0) | (w.Paused() ? 4 : 0);
}

// Online play: the relay's address from the page's location, the "ﾈｯﾄ" menu's
// items ("" or why not), the net timer, and how it stands: 0 offline,
// 1 meeting, 2 waiting in a room, 3 connecting, 4 connected, plus 8 for the guest.
EMSCRIPTEN_KEEPALIVE const char* knl_net_location(const char* protocol, const char* host) {
  std::string error;
  ThePage().SetLocation(protocol, host, &error);
  return Answer(error);
}

EMSCRIPTEN_KEEPALIVE const char* knl_net_relay() {
  return Answer(ThePage().RelayUrl());
}

EMSCRIPTEN_KEEPALIVE const char* knl_net_create() {
  std::string error;
  TheShell().BeginHandler();
  ThePage().CreateRoom(&error);
  TheShell().Show();
  return Answer(error);
}

EMSCRIPTEN_KEEPALIVE const char* knl_net_join(const char* code) {
  std::string error;
  TheShell().BeginHandler();
  ThePage().JoinRoom(code, &error);
  TheShell().Show();
  return Answer(error);
}

EMSCRIPTEN_KEEPALIVE void knl_net_leave() {
  Run([] { ThePage().Leave(); });
}

EMSCRIPTEN_KEEPALIVE void knl_net_step() {
  Run([] { ThePage().NetStep(); });
}

// While a tick's message box waits: the link stays alive, nothing else runs.
EMSCRIPTEN_KEEPALIVE void knl_net_keep_alive() {
  ThePage().NetKeepAlive();
}

EMSCRIPTEN_KEEPALIVE int knl_net_wake() {
  return ThePage().NetWakeMs();
}

EMSCRIPTEN_KEEPALIVE int knl_net_state() {
  const knl::web::OnlinePlay* online = ThePage().Online();
  if (!online) return 0;
  return (static_cast<int>(online->state()) + 1) | (online->Creator() ? 0 : 8);
}

EMSCRIPTEN_KEEPALIVE const char* knl_net_code() {
  const knl::web::OnlinePlay* online = ThePage().Online();
  return Answer(online ? online->RoomCode() : "");
}

EMSCRIPTEN_KEEPALIVE const char* knl_net_message() {
  return Answer(ThePage().TakeNetMessage());
}

// The run's trace as JSON Lines, window.knlTrace().
EMSCRIPTEN_KEEPALIVE const char* knl_trace() {
  return Answer(ThePage().Trace());
}

// Hands every sound to the page's script, which keeps them as Web Audio buffers.
EMSCRIPTEN_KEEPALIVE void knl_sound_load() {
  for (int slot = 0; slot < knl::sound::Bank::kSlots; ++slot) {
    const knl::sound::Samples samples = TheBank().Slot(slot);
    JsAddSound(slot, samples.data, samples.frames);
  }
}

}  // extern "C"

int main() {
  return 0;
}
