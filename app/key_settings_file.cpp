#include "app/key_settings_file.h"

#include <cstdint>
#include <vector>

#include "input/key_settings_text.h"
#include "store/atomic_file.h"
#include "store/folders.h"

namespace knl {

std::string KeySettingsFile() {
  const std::string folder = store::ConfigFolder(store::ProcessEnvironment());
  return folder.empty() ? "" : folder + "/keys.conf";
}

KeyBindings LoadKeySettings(const std::string& file, std::string* warning) {
  warning->clear();
  if (file.empty()) return KeyBindings::Defaults();
  std::vector<std::uint8_t> bytes;
  std::string error;
  switch (store::ReadFileBounded(file, kKeySettingsMaxBytes, &bytes, &error)) {
    case store::ReadResult::Missing:
      return KeyBindings::Defaults();
    case store::ReadResult::Read:
      break;
    default:
      *warning = error + "; playing with the default keys";
      return KeyBindings::Defaults();
  }
  KeyBindings bindings = KeyBindings::Defaults();
  const std::string text(bytes.begin(), bytes.end());
  if (!ParseKeySettings(text, &bindings, &error)) {
    *warning = file + ": " + error + "; playing with the default keys";
    return KeyBindings::Defaults();
  }
  return bindings;
}

bool SaveKeySettings(const std::string& file, const KeyBindings& bindings, std::string* error) {
  if (file.empty()) {
    *error = "no config folder (neither XDG_CONFIG_HOME nor HOME is set): the keys are not kept";
    return false;
  }
  const std::string text = FormatKeySettings(bindings);
  return store::WriteFileAtomically(file, std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

}  // namespace knl
