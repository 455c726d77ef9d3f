// The key settings kept between runs: "keys.conf" in the game's XDG config
// folder, read bounded and written atomically.
#pragma once

#include <string>

#include "input/key_bindings.h"

namespace knl {

// "$XDG_CONFIG_HOME/karstenelumdra/keys.conf" (or below ~/.config); "" when
// neither gives a folder.
std::string KeySettingsFile();

// The bindings of the file. A missing file gives the defaults quietly; one
// that cannot be read or is amiss gives them with *warning one line:
// "FILE line 3: unknown key \"Kee\"; playing with the default keys".
KeyBindings LoadKeySettings(const std::string& file, std::string* warning);
bool SaveKeySettings(const std::string& file, const KeyBindings& bindings, std::string* error);

}  // namespace knl
