// The command line of a run of the game: the simulator's, and the web page's
// replay address, which takes a few of the same options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace knl::run {

enum class Output { Normal, Trace, Quiet };

struct Options {
  std::uint64_t seed = 1;
  std::string sheet = "KNLumdra.bmp";
  int select_ticks = 3;
  int p1 = 0;   // character of Player 1, the `player1` item
  int p2 = 0;   // character of Player 2, the `player2` item
  int cpu = 0;  // the `com` item: 0 none, 1 Player 1, 2 Player 2, 3 watch
  std::int64_t matches = 1;
  std::int64_t ticks = 100000;
  std::string keys_file;  // empty: no key script
  bool mash = false;
  std::uint64_t mash_seed = 0;
  Output output = Output::Normal;
  std::string frames_dir;  // empty: no frames
  std::int64_t frames_every = 1;
  bool check_invariants = false;
  bool help = false;
  bool version = false;          // print the game's version and stop
  int sync_test = 0;             // 0: off; otherwise every tick is rolled back this many ticks and run again
  std::string replay_file;       // a replay to play instead of the settings and keys; empty: none
  std::string save_replay_file;  // where the run's last bout is kept as a replay; empty: nowhere
  // The host: where its spectators watch (--spectators, "" for none); a
  // spectator: the host to watch (--watch, "" for none). As given, and as the
  // simulator reads them.
  std::string spectators_endpoint;
  std::string watch_endpoint;
  std::string spectators_address;
  int spectators_port = -1;  // -1: no spectators
  std::string watch_host;
  std::uint16_t watch_port = 0;
  // A spectator by a room's code (--watch-room, with --relay), read as --join-room's.
  std::string watch_room_text;
  std::uint64_t watch_room_code = 0;

  // A networked run: this side hosts (Player 1) or joins (Player 2).
  enum class Net { Off, Host, Join } net = Net::Off;
  // --host's or --join's value as given; the network, above this library, reads
  // it into the address and port (the page has no network).
  std::string net_endpoint;
  std::string net_address;  // the host: the address to bind ("" all); the guest: the host's name
  std::uint16_t net_port = 0;
  int net_delay_ms = 0;
  int net_jitter_ms = 0;
  double net_loss = 0.0;
  // Through a relay's room instead: the creator hosts, the guest joins by its
  // code. The code and the relay as given, read by the network like the endpoint.
  bool room = false;
  std::string room_code_text;  // --join-room
  std::string relay_text;      // --relay; empty: KARSTENELUMDRA_RELAY
  std::uint64_t room_code = 0;
  std::string relay_host;
  std::uint16_t relay_port = 0;
  std::int64_t desync_at = -1;  // -1: off; otherwise this side goes out of step after this fight tick
  int tick_ms = 70;
  int input_delay = 0;

  std::string wav_file;      // empty: no sound written
  bool sound_trace = false;  // each tick's line of the trace names its sounds
};

// The one-line error for a value that does not fit its option:
// `--p1 wants kotethu, myu or zan, not "ryu"`.
std::string WantsError(std::string_view option, std::string_view expected, std::string_view value);

// The usage text printed by --help.
std::string Usage();

// Reads the arguments after the program name. On a bad argument returns false
// with a one-line reason in *error.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

}  // namespace knl::run
