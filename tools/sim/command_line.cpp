#include "tools/sim/command_line.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/game.h"
#include "net/endpoint.h"
#include "net/room_code.h"
#include "run/escape.h"
#include "watch/feed.h"

namespace knl::sim {
namespace {

namespace fs = std::filesystem;

// A room's code and its relay (from --relay, else KARSTENELUMDRA_RELAY).
bool ReadRoom(Options* o, std::string* error) {
  if (o->net == Options::Net::Join && !net::ParseRoomCode(o->room_code_text, &o->room_code)) {
    *error = run::WantsError("--join-room", "a room's code such as K7QD-M2XA", o->room_code_text);
    return false;
  }
  if (!o->watch_room_text.empty() && !net::ParseRoomCode(o->watch_room_text, &o->watch_room_code)) {
    *error = run::WantsError("--watch-room", "a room's code such as K7QD-M2XA", o->watch_room_text);
    return false;
  }
  if (!o->relay_text.empty()) {
    if (net::ParseRelay(o->relay_text, &o->relay_host, &o->relay_port)) return true;
    *error = run::WantsError("--relay", "HOST or HOST:PORT", o->relay_text);
    return false;
  }
  const char* env = std::getenv("KARSTENELUMDRA_RELAY");
  if (env && net::ParseRelay(env, &o->relay_host, &o->relay_port)) return true;
  *error = env ? run::WantsError("KARSTENELUMDRA_RELAY", "HOST or HOST:PORT", env)
               : "a room needs its relay: --relay HOST[:PORT] or KARSTENELUMDRA_RELAY";
  return false;
}

// The spectators' ports: the host's own, and the one a spectator watches.
bool ReadWatchEndpoints(Options* o, std::string* error) {
  if (!o->spectators_endpoint.empty()) {
    std::uint16_t port = 0;
    std::string why;  // names --host; the message below names --spectators
    if (!net::ParseEndpoint(o->spectators_endpoint, false, &o->spectators_address, &port, &why)) {
      *error = run::WantsError("--spectators", "PORT or ADDRESS:PORT", o->spectators_endpoint);
      return false;
    }
    o->spectators_port = port;
  }
  if (!o->watch_endpoint.empty()) {
    std::string why;
    if (!net::ParseEndpoint(o->watch_endpoint, true, &o->watch_host, &o->watch_port, &why)) {
      *error = run::WantsError("--watch", "HOST or HOST:PORT", o->watch_endpoint);
      return false;
    }
    // A host named without a port: its spectators' port.
    if (o->watch_endpoint.find(':') == std::string::npos) o->watch_port = watch::kDefaultPort;
  }
  return true;
}

bool ReadEndpoint(Options* o, std::string* error) {
  if (!ReadWatchEndpoints(o, error)) return false;
  if (!o->watch_room_text.empty()) return ReadRoom(o, error);
  if (o->net == Options::Net::Off) return true;
  if (o->room) return ReadRoom(o, error);
  const bool guest = o->net == Options::Net::Join;
  // The endpoint's reason names the option and the value.
  return net::ParseEndpoint(o->net_endpoint, guest, &o->net_address, &o->net_port, error);
}

// A sheet named other than by default is taken as given: its loader names it when it is missing.
bool FindSheet(const std::string& program_folder, Options* o, std::string* error) {
  if (o->sheet != kSheetFile) return true;
  std::error_code ec;
  if (fs::exists(o->sheet, ec)) return true;
  const fs::path working = fs::current_path(ec);
  const fs::path beside = fs::path(program_folder) / kSheetFile;
  if (!program_folder.empty() && fs::exists(beside, ec)) {
    o->sheet = beside.string();
    return true;
  }
  const std::string there = program_folder.empty() ? std::string("the simulator's folder") : program_folder;
  const std::string looked =
      there == working.string() ? "in " + there : "in " + working.string() + " nor in " + there;
  *error = run::Escaped(std::string(kSheetFile) + ": no sprite sheet " + looked +
                        " (the build draws it beside the simulator; or give --sheet FILE)");
  return false;
}

}  // namespace

bool CompleteOptions(const std::string& program_folder, Options* options, std::string* error) {
  return ReadEndpoint(options, error) && FindSheet(program_folder, options, error);
}

std::string ProgramFolder(const char* argv0) {
  std::error_code ec;
  fs::path file = fs::read_symlink("/proc/self/exe", ec);
  if (ec) file = fs::absolute(argv0 ? argv0 : "", ec);
  return ec ? std::string() : file.parent_path().string();
}

}  // namespace knl::sim
