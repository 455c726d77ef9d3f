#include "store/folders.h"

#include <cstdlib>

namespace knl::store {
namespace {

constexpr const char* kGameFolder = "karstenelumdra";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool Absolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

std::string GameFolderIn(const std::string& xdg, const Environment& env, const char* fallback) {
  if (Absolute(xdg)) return xdg + "/" + kGameFolder;
  if (Absolute(env.home)) return env.home + "/" + fallback + "/" + kGameFolder;
  return "";
}

}  // namespace

Environment ProcessEnvironment() {
  return {Variable("HOME"), Variable("XDG_CONFIG_HOME"), Variable("XDG_DATA_HOME")};
}

std::string ConfigFolder(const Environment& env) {
  return GameFolderIn(env.xdg_config_home, env, ".config");
}

std::string DataFolder(const Environment& env) {
  return GameFolderIn(env.xdg_data_home, env, ".local/share");
}

}  // namespace knl::store
