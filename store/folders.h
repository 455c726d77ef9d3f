// Where the game keeps its files: the XDG base folders, with the game's own
// folder below each. Nothing is created here; the writers make what they need.
#pragma once

#include <string>

namespace knl::store {

// The variables the folders are found from, so tests need not touch the
// process environment.
struct Environment {
  std::string home;             // $HOME
  std::string xdg_config_home;  // $XDG_CONFIG_HOME, "" when unset
  std::string xdg_data_home;    // $XDG_DATA_HOME, "" when unset
};

// The environment of this process.
Environment ProcessEnvironment();

// "$XDG_CONFIG_HOME/karstenelumdra", or "~/.config/karstenelumdra". A relative
// XDG variable is ignored, as the base-directory rules ask. "" when neither
// the variable nor HOME gives an absolute folder.
std::string ConfigFolder(const Environment& env);
// "$XDG_DATA_HOME/karstenelumdra", or "~/.local/share/karstenelumdra".
std::string DataFolder(const Environment& env);

}  // namespace knl::store
