#include "tools/sim/command_line.h"

#include <filesystem>
#include <system_error>

#include "engine/game.h"
#include "net/endpoint.h"
#include "run/escape.h"

namespace knl::sim {
namespace {

namespace fs = std::filesystem;

bool ReadEndpoint(Options* o, std::string* error) {
  if (o->net == Options::Net::Off) return true;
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
