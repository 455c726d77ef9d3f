#include "run/options.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/argument.h"
#include "run/escape.h"

namespace knl::run {
namespace {

constexpr const char* kCharacters[3] = {"kotethu", "myu", "zan"};
constexpr const char* kControls[4] = {"none", "1p", "2p", "watch"};

template <typename T>
bool ParseNumber(std::string_view text, T low, T high, T* value) {
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  *value = v;
  return true;
}

template <std::size_t N>
bool ParseChoice(std::string_view text, const char* const (&names)[N], int* value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) {
      *value = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

// strtod rather than from_chars: the web page's standard library has no
// floating-point from_chars.
bool ParseFraction(std::string_view text, double* value) {
  const std::string copy(text);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !(v >= 0.0 && v <= 1.0)) return false;
  *value = v;
  return true;
}

// Reads the option named `name` with its value text; false with *error set when
// the value does not fit the option.
bool ApplyOption(std::string_view name, std::string_view value, Options* o, std::string* error) {
  bool ok = true;
  const char* expected = "";
  if (name == "--seed") {
    ok = ParseNumber<std::uint64_t>(value, 0, UINT64_MAX, &o->seed);
    expected = "a whole number 0..18446744073709551615";
  } else if (name == "--sheet") {
    ok = !value.empty();
    o->sheet = value;
    expected = "a file name";
  } else if (name == "--select-ticks") {
    ok = ParseNumber(value, 0, 1000000, &o->select_ticks);
    expected = "a whole number 0..1000000";
  } else if (name == "--p1" || name == "--p2") {
    ok = ParseChoice(value, kCharacters, name == "--p1" ? &o->p1 : &o->p2);
    expected = "kotethu, myu or zan";
  } else if (name == "--cpu") {
    ok = ParseChoice(value, kControls, &o->cpu);
    expected = "none, 1p, 2p or watch";
  } else if (name == "--matches") {
    ok = ParseNumber<std::int64_t>(value, 1, 1000000000, &o->matches);
    expected = "a whole number 1..1000000000";
  } else if (name == "--ticks") {
    ok = ParseNumber<std::int64_t>(value, 1, 1000000000000, &o->ticks);
    expected = "a whole number 1..1000000000000";
  } else if (name == "--keys") {
    ok = !value.empty();
    o->keys_file = value;
    expected = "a file name";
  } else if (name == "--mash") {
    ok = ParseNumber<std::uint64_t>(value, 0, UINT64_MAX, &o->mash_seed);
    o->mash = true;
    expected = "a whole number 0..18446744073709551615";
  } else if (name == "--frames") {
    ok = !value.empty();
    o->frames_dir = value;
    expected = "a folder name";
  } else if (name == "--frames-every") {
    ok = ParseNumber<std::int64_t>(value, 1, 1000000000, &o->frames_every);
    expected = "a whole number 1..1000000000";
  } else if (name == "--sync-test") {
    ok = ParseNumber(value, 1, 8, &o->sync_test);
    expected = "a whole number 1..8";
  } else if (name == "--replay" || name == "--save-replay") {
    ok = !value.empty();
    (name == "--replay" ? o->replay_file : o->save_replay_file) = value;
    expected = "a file name";
  } else if (name == "--spectators" || name == "--watch") {
    // Read into an address and port above this library, as --host's and --join's.
    ok = !value.empty();
    (name == "--watch" ? o->watch_endpoint : o->spectators_endpoint) = value;
    expected = name == "--watch" ? "HOST or HOST:PORT" : "PORT or ADDRESS:PORT";
  } else if (name == "--host" || name == "--join") {
    const auto mode = name == "--host" ? Options::Net::Host : Options::Net::Join;
    if (o->net != Options::Net::Off) {
      *error = o->net == mode ? Escaped(name) + " is given twice" : "--host and --join exclude each other";
      return false;
    }
    o->net = mode;
    ok = !value.empty();
    o->net_endpoint = value;
    expected = mode == Options::Net::Host ? "PORT or ADDRESS:PORT" : "HOST or HOST:PORT";
  } else if (name == "--join-room") {
    o->net = Options::Net::Join;
    o->room = true;
    ok = !value.empty();
    o->room_code_text = value;
    expected = "a room's code such as K7QD-M2XA";
  } else if (name == "--relay") {
    ok = !value.empty();
    o->relay_text = value;
    expected = "HOST or HOST:PORT";
  } else if (name == "--net-delay" || name == "--net-jitter") {
    ok = ParseNumber(value, 0, 10000, name == "--net-delay" ? &o->net_delay_ms : &o->net_jitter_ms);
    expected = "milliseconds 0..10000";
  } else if (name == "--net-loss") {
    ok = ParseFraction(value, &o->net_loss);
    expected = "a fraction 0..1";
  } else if (name == "--desync-at") {
    ok = ParseNumber<std::int64_t>(value, 0, 1000000000000, &o->desync_at);
    expected = "a fight tick 0..1000000000000";
  } else if (name == "--tick-ms") {
    ok = ParseNumber(value, 1, 1000, &o->tick_ms);
    expected = "milliseconds 1..1000";
  } else if (name == "--wav") {
    ok = !value.empty();
    o->wav_file = value;
    expected = "a file name";
  } else if (name == "--input-delay") {
    ok = ParseNumber(value, 0, 3, &o->input_delay);
    expected = "ticks 0..3";
  }
  if (!ok) *error = WantsError(name, expected, value);
  return ok;
}

bool TakesValue(std::string_view name) {
  for (const char* n :
       {"--seed",      "--sheet",       "--select-ticks", "--p1",        "--p2",          "--cpu",
        "--matches",   "--ticks",       "--keys",         "--mash",      "--frames",      "--frames-every",
        "--sync-test", "--host",        "--join",         "--net-delay", "--net-jitter",  "--net-loss",
        "--tick-ms",   "--input-delay", "--wav",          "--replay",    "--save-replay", "--spectators",
        "--watch",     "--desync-at",   "--join-room",    "--relay"}) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

std::string WantsError(std::string_view option, std::string_view expected, std::string_view value) {
  return std::string(option) + " wants " + std::string(expected) + ", not \"" + Escaped(value) + "\"";
}

std::string Usage() {
  return "usage: karstenelumdra-sim [options]\n"
         "  --seed N            seed of the game's random generator (default 1)\n"
         "  --sheet FILE        sprite sheet (default KNLumdra.bmp in the current folder, else beside\n"
         "                      the simulator)\n"
         "  --select-ticks K    selection-screen ticks before each match (default 3)\n"
         "  --p1 C, --p2 C      characters: kotethu, myu or zan (default kotethu)\n"
         "  --cpu MODE          computer control: none, 1p, 2p or watch (default none)\n"
         "  --matches N         matches to play (default 1)\n"
         "  --ticks N           fight ticks of the whole run at most (default 100000)\n"
         "  --keys FILE         key script: lines \"T down CODE\" or \"T up CODE\"\n"
         "  --mash SEED         press and release the game keys at random instead\n"
         "  --trace             JSON Lines of every match start, tick and match end\n"
         "  --frames DIR        write the screen as DIR/NNNNNN.png after each fight tick\n"
         "  --frames-every N    only every Nth tick's frame (default 1)\n"
         "  --quiet             print only the summary\n"
         "  --check-invariants  stop with an error when a tick leaves the state out of range\n"
         "  --sync-test N       roll every tick back N ticks (1..8) and run it again, comparing checksums\n"
         "  --host [ADDR:]PORT  play Player 1 over the network; the guest joins on this UDP port (0: any "
         "free)\n"
         "  --join HOST[:PORT]  play Player 2 against the host there (port 7770 by default; IPv4 only)\n"
         "  --create-room       host through a room of the relay: prints \"room CODE\" on stderr, waits for "
         "the guest\n"
         "  --join-room CODE    join the room of CODE as Player 2\n"
         "  --relay HOST[:PORT] the relay of the room (default port 7771; else KARSTENELUMDRA_RELAY)\n"
         "  --net-delay MS      hold back what this side sends by MS milliseconds\n"
         "  --net-jitter MS     and by up to MS more or less\n"
         "  --net-loss F        and drop the share F (0..1) of the tick inputs it sends\n"
         "  --desync-at TICK    put this side out of step after fight tick TICK, to try the\n"
         "                      desync report (a win counted that only the checksum sees)\n"
         "  --tick-ms N         a networked run's tick period (default 70)\n"
         "  --input-delay N     this side's keys take effect N ticks (0..3) later (default 0)\n"
         "  --replay FILE       play the bout kept in the replay FILE (.knlr): its settings, seed and keys\n"
         "  --save-replay FILE  keep the run's last bout as the replay FILE, offline or networked\n"
         "  --spectators [ADDR:]PORT  the host: let spectators watch on this UDP port (0: any free)\n"
         "  --watch HOST[:PORT] watch a host's bouts as a spectator, on its spectators' port (7771)\n"
         "  --wav FILE          write the sound of the fight ticks as a WAV file (48 kHz, 16-bit stereo)\n"
         "  --sound-trace       with --trace: each tick's line also names the sounds of that tick\n"
         "  --help              this text\n"
         "  --version           the game's version; the two sides of a networked run must have the same\n"
         "A networked run's stdout carries what an offline run prints there; status lines go to stderr.\n"
         "The host waits up to 20 s for its guest. Exit 2 when the host cannot be reached, no guest\n"
         "comes, the host is full or speaks another version, the relay cannot be reached or is full,\n"
         "the code is unknown or expired, or its room is full; 1 when the other side is lost, the two\n"
         "games go out of step, or an invariant breaks. A replay that cannot be read exits 2; one that\n"
         "plays back otherwise than recorded (another version, stage or sheet) exits 1 before any output.\n";
}

bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
  Options o;
  bool trace = false;
  bool quiet = false;
  bool every_given = false;
  int rooms = 0;    // --create-room and --join-room given
  int directs = 0;  // --host and --join given
  for (int i = 0; i < argc; ++i) {
    const auto [arg, joined, has_value] = SplitArgument(argv[i]);
    std::string_view value = joined;
    if (TakesValue(arg)) {
      if (!has_value) {
        if (i + 1 >= argc) {
          *error = Escaped(arg) + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      if (!ApplyOption(arg, value, &o, error)) return false;
      if (arg == "--frames-every") every_given = true;
      if (arg == "--join-room") ++rooms;
      if (arg == "--host" || arg == "--join") ++directs;
      continue;
    }
    if (has_value) {
      *error = Escaped(arg) + " takes no value";
      return false;
    }
    if (arg == "--trace") {
      trace = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--sound-trace") {
      o.sound_trace = true;
    } else if (arg == "--create-room") {
      o.net = Options::Net::Host;
      o.room = true;
      ++rooms;
    } else if (arg == "--check-invariants") {
      o.check_invariants = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      *error = "unknown argument \"" + Escaped(arg) + "\" (see --help)";
      return false;
    }
  }
  if (trace && quiet) {
    *error = "--trace and --quiet exclude each other";
    return false;
  }
  if (o.mash && !o.keys_file.empty()) {
    *error = "--keys and --mash exclude each other";
    return false;
  }
  if (every_given && o.frames_dir.empty()) {
    *error = "--frames-every needs --frames";
    return false;
  }
  if (o.net != Options::Net::Off && (o.mash || !o.frames_dir.empty() || o.sync_test != 0)) {
    *error = "--host and --join take neither --mash, --frames nor --sync-test";
    return false;
  }
  if (o.desync_at >= 0 && o.net == Options::Net::Off) {
    *error = "--desync-at needs --host or --join";
    return false;
  }
  if (!o.replay_file.empty() && (o.mash || !o.keys_file.empty() || o.net != Options::Net::Off ||
                                 o.sync_test != 0 || !o.save_replay_file.empty())) {
    *error = "--replay takes neither --keys, --mash, --host, --join, --sync-test nor --save-replay";
    return false;
  }
  if (!o.spectators_endpoint.empty() && o.net != Options::Net::Host) {
    *error = "--spectators is the host's";
    return false;
  }
  if (!o.watch_endpoint.empty() && (o.net != Options::Net::Off || !o.replay_file.empty() || o.mash ||
                                    !o.keys_file.empty() || !o.frames_dir.empty() || o.sync_test != 0)) {
    *error = "--watch takes neither --host, --join, --replay, --keys, --mash, --frames nor --sync-test";
    return false;
  }
  if (!o.save_replay_file.empty() && o.sync_test != 0) {
    *error = "--save-replay takes no --sync-test";
    return false;
  }
  if (o.sound_trace && !trace) {
    *error = "--sound-trace needs --trace";
    return false;
  }
  if (rooms > 1 || (rooms > 0 && directs > 0)) {
    *error = "--create-room, --join-room, --host and --join exclude each other";
    return false;
  }
  if (!o.room && !o.relay_text.empty()) {
    *error = "--relay needs --create-room or --join-room";
    return false;
  }
  o.output = trace ? Output::Trace : quiet ? Output::Quiet : Output::Normal;
  *options = o;
  return true;
}

}  // namespace knl::run
