// KARSTEneLUMDRA: the window starts the game from the sprite sheet in the
// current folder and runs it until the window is closed or the game quits.
//   karstenelumdra [--host [PORT] | --join HOST[:PORT]] [--input-delay N]   online play (port 7770)
//   karstenelumdra --watch HOST[:PORT]                 watches a host's bouts (port 7771)
//   karstenelumdra --watch-room CODE [--relay ...]     watches the bouts of a room
//   karstenelumdra FILE.knlr                           plays a replay
//   karstenelumdra [--create-room | --join-room CODE] [--relay HOST[:PORT]] through a relay's room
//   karstenelumdra ... --quit-after-ms N               ends by itself N ms after start-up
//   karstenelumdra --version | --help
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/desktop_game.h"
#include "app/display_check.h"
#include "app/key_settings_file.h"
#include "app/lazy_icon_style.h"
#include "app/net_play.h"
#include "app/replay_play.h"
#include "app/replay_spectate.h"
#include "app/startup_preload.h"
#include "app/window.h"
#include "engine/game.h"
#include "engine/version.h"
#include "net/endpoint.h"
#include "net/room_code.h"

namespace {

constexpr const char* kUsage =
    "usage: karstenelumdra [--host [PORT] | --join HOST[:PORT]] [--input-delay N] [--quit-after-ms N]\n"
    "       karstenelumdra [--create-room | --join-room CODE] [--relay HOST[:PORT]]\n"
    "       karstenelumdra FILE.knlr | --watch HOST[:PORT] | --watch-room CODE [--relay HOST[:PORT]]\n"
    "  --host [PORT]        host an online game on UDP PORT (7770 by default), as Player 1\n"
    "  --join HOST[:PORT]   join the game hosted at HOST, as Player 2\n"
    "  --create-room        make a room at the relay and wait for its guest, as Player 1\n"
    "  --join-room CODE     join the room of CODE (\"K7QD-M2XA\"), as Player 2\n"
    "  --relay HOST[:PORT]  the relay of rooms (port 7771 by default; else KARSTENELUMDRA_RELAY)\n"
    "  --input-delay N      this side's keys take effect N ticks (0..3) later online\n"
    "  FILE.knlr            play a replay\n"
    "  --watch HOST[:PORT]  watch a host's bouts as a spectator (port 7771 by default)\n"
    "  --watch-room CODE    watch the bouts of the room of CODE, through its relay\n"
    "  --quit-after-ms N    accept any open message box and end N ms after start-up;\n"
    "                       0 ends at the first turn of the event loop (for tests and timing)\n"
    "  --version            the game's version\n"
    "  --help               this text\n";

// --quit-after-ms: the program ends on its own, whatever box is open.
void QuitAfter(int ms) {
  QTimer::singleShot(ms, qApp, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) box->accept();
    }
    QCoreApplication::quit();
  });
}

struct NetArguments {
  enum { None, Host, Join, CreateRoom, JoinRoom } mode = None;
  std::string address;
  std::uint64_t code = 0;
  std::string relay_host;
  std::uint16_t relay_port = knl::net::kDefaultRelayPort;
  std::uint16_t port = knl::net::kDefaultPort;
  int input_delay = 0;
  std::string replay;      // a replay file to play, "" for none
  std::string watch_host;  // a host to watch as a spectator, "" for none
  std::uint16_t watch_port = 0;
  bool watch_room = false;  // --watch-room: the room of watch_code
  std::uint64_t watch_code = 0;
  int quit_after_ms = -1;  // -1: runs until closed
};

// --host [PORT], --join HOST[:PORT]; false with a one-line reason otherwise.
bool ParseArguments(int argc, char** argv, NetArguments* net, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc && argv[i + 1][0] != '-';
    if (arg == "--host" || arg == "--join") {
      const auto mode = arg == "--host" ? NetArguments::Host : NetArguments::Join;
      if (net->mode != NetArguments::None) {
        *error = net->mode == mode ? arg + " is given twice"
                 : net->mode == NetArguments::Host || net->mode == NetArguments::Join
                     ? "--host and --join exclude each other"
                     : "a room and --host or --join exclude each other";
        return false;
      }
      net->mode = mode;
      if (mode == NetArguments::Join && !has_value) {
        *error = "--join needs HOST or HOST:PORT";
        return false;
      }
      if (has_value &&
          !knl::net::ParseEndpoint(argv[++i], mode == NetArguments::Join, &net->address, &net->port, error))
        return false;
    } else if (arg == "--create-room" && net->mode == NetArguments::None) {
      net->mode = NetArguments::CreateRoom;
    } else if (arg == "--join-room" && net->mode == NetArguments::None) {
      net->mode = NetArguments::JoinRoom;
      if (i + 1 >= argc || !knl::net::ParseRoomCode(argv[++i], &net->code)) {
        *error = "--join-room wants a room's code such as K7QD-M2XA";
        return false;
      }
    } else if (arg == "--relay" && net->relay_host.empty()) {
      if (i + 1 >= argc || !knl::net::ParseRelay(argv[++i], &net->relay_host, &net->relay_port)) {
        *error = "--relay wants HOST or HOST:PORT";
        return false;
      }
    } else if (arg == "--input-delay" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
        *error = "--input-delay wants ticks 0..3, not \"" + knl::net::PrintableEndpoint(value) + "\"";
        return false;
      }
      net->input_delay = value[0] - '0';
    } else if (arg == "--watch" && net->mode == NetArguments::None && net->watch_host.empty()) {
      if (!has_value) {
        *error = "--watch needs HOST or HOST:PORT";
        return false;
      }
      if (!knl::ParseWatchArgument(argv[++i], &net->watch_host, &net->watch_port, error)) return false;
    } else if (arg == "--watch-room" && !net->watch_room) {
      if (i + 1 >= argc || !knl::net::ParseRoomCode(argv[++i], &net->watch_code)) {
        *error = "--watch-room wants a room's code such as K7QD-M2XA";
        return false;
      }
      net->watch_room = true;
    } else if (arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".knlr") == 0 && net->replay.empty() &&
               arg[0] != '-') {
      net->replay = arg;
    } else if (arg == "--quit-after-ms" && i + 1 < argc) {
      const std::string value = argv[++i];
      const bool digits =
          !value.empty() && value.size() <= 9 && value.find_first_not_of("0123456789") == std::string::npos;
      if (!digits) {
        *error = "--quit-after-ms wants milliseconds 0..999999999, not \"" +
                 knl::net::PrintableEndpoint(value) + "\"";
        return false;
      }
      net->quit_after_ms = std::stoi(value);
    } else if (arg == "--quit-after-ms") {
      *error = "--quit-after-ms needs milliseconds";
      return false;
    } else {
      *error = "unknown or repeated argument \"" + knl::net::PrintableEndpoint(arg) + "\" (see --help)";
      return false;
    }
  }
  const bool watching = !net->watch_host.empty() || net->watch_room;
  if ((!net->replay.empty() || watching) && net->mode != NetArguments::None) {
    *error = "a replay or --watch takes neither --host nor --join";
    return false;
  }
  if (!net->replay.empty() && watching) {
    *error = "a replay file and --watch exclude each other";
    return false;
  }
  if (!net->watch_host.empty() && net->watch_room) {
    *error = "--watch and --watch-room exclude each other";
    return false;
  }
  if (net->relay_host.empty()) {
    if (const char* env = std::getenv("KARSTENELUMDRA_RELAY"); env && *env) {
      if (!knl::net::ParseRelay(env, &net->relay_host, &net->relay_port)) {
        *error = "KARSTENELUMDRA_RELAY wants HOST or HOST:PORT";
        return false;
      }
    }
  }
  if (net->watch_room && net->relay_host.empty()) {
    *error = "a room needs its relay: --relay HOST[:PORT] or KARSTENELUMDRA_RELAY";
    return false;
  }
  return true;
}

// --version anywhere answers at once, before a display is looked for.
bool AsksVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--version") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The version and the usage need no display.
  if (AsksVersion(argc, argv)) {
    std::printf("karstenelumdra %s\n", knl::kVersion);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  // The sheet is read and the surfaces made while the toolkit and the window come up.
  knl::StartupPreload preload(knl::kSheetFile);
  knl::DisplayCheck display;
  if (!display.Reachable()) {
    std::fprintf(stderr, "karstenelumdra: %s\n", display.Reason().c_str());
    return 1;
  }
  QApplication app(argc, argv);
  knl::UseLazyIconStyle();
  display.Release();
  // Qt has taken its own arguments (-platform, ...) out of the list.
  NetArguments net;
  std::string arg_error;
  if (!ParseArguments(argc, argv, &net, &arg_error)) {
    std::fprintf(stderr, "karstenelumdra: %s\n", arg_error.c_str());
    return 2;
  }
  if (net.quit_after_ms >= 0) QuitAfter(net.quit_after_ms);
  knl::DesktopGame game;
  knl::FrmKNL& window = game.Window();
  window.UseKeySettings(knl::KeySettingsFile());
  std::string error;
  if (!window.Load(preload, &error)) {
    std::fprintf(stderr, "karstenelumdra: %s\n", error.c_str());
    return 1;
  }
  game.Net().SetInputDelay(net.input_delay);
  game.Net().SetRelay(net.relay_host, net.relay_port);
  if (net.mode != NetArguments::None) {
    const bool ok = net.mode == NetArguments::Host         ? game.Net().Host(net.address, net.port, &error)
                    : net.mode == NetArguments::Join       ? game.Net().Join(net.address, net.port, &error)
                    : net.mode == NetArguments::CreateRoom ? game.Net().CreateRoom(&error)
                                                           : game.Net().JoinRoom(net.code, &error);
    if (!ok) {
      std::fprintf(stderr, "karstenelumdra: %s\n", error.c_str());
      return 2;
    }
  }
  // A replay that cannot be played says so in its box; the game goes on.
  if (!net.watch_host.empty()) {
    QTimer::singleShot(0, &window, [&game, host = net.watch_host, port = net.watch_port] {
      game.Replays().Spectator().Watch(host, port);
    });
  }
  if (net.watch_room) {
    QTimer::singleShot(0, &window, [&game, code = net.watch_code] {
      game.Replays().Spectator().WatchRoom(game.Net().RelayHost(), game.Net().RelayPort(), code);
    });
  }
  if (!net.replay.empty()) {
    QTimer::singleShot(0, &window, [&game, file = net.replay] { game.Replays().Play(file); });
  }
  return app.exec();
}
