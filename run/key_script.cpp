#include "run/key_script.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "run/escape.h"

namespace knl::run {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// Splits off the next blank-separated word of *rest.
std::string_view NextWord(std::string_view* rest) {
  const std::string_view s = Trim(*rest);
  const auto end = std::min(s.find_first_of(kBlanks), s.size());
  *rest = s.substr(end);
  return s.substr(0, end);
}

template <typename T>
bool ParseWhole(std::string_view text, T low, T high, T* value) {
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  *value = v;
  return true;
}

bool ParseLine(std::string_view line, KeyEvent* event) {
  std::string_view rest = line;
  const std::string_view tick = NextWord(&rest);
  const std::string_view kind = NextWord(&rest);
  const std::string_view code = NextWord(&rest);
  if (!Trim(rest).empty() || (kind != "down" && kind != "up")) return false;
  event->down = kind == "down";
  return ParseWhole<std::int64_t>(tick, 1, INT64_MAX, &event->tick) && ParseWhole(code, 0, 255, &event->code);
}

}  // namespace

bool ParseKeyScript(std::string_view text, const std::string& name, std::vector<KeyEvent>* events,
                    std::string* error) {
  if (text.size() > kMaxKeyScriptBytes) {
    *error = Escaped(name) + ": key script is larger than 64 MiB";
    return false;
  }
  std::vector<KeyEvent> parsed;
  int number = 0;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (line.empty() || line.front() == '#') continue;
    KeyEvent event{};
    if (!ParseLine(line, &event)) {
      *error = Escaped(name) + ":" + std::to_string(number) +
               ": expected \"TICK down CODE\" or \"TICK up CODE\" (tick from 1, key code 0..255), not \"" +
               Escaped(line.substr(0, 60)) + "\"";
      return false;
    }
    parsed.push_back(event);
  }
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.tick < b.tick; });
  *events = std::move(parsed);
  return true;
}

bool LoadKeyScript(const std::string& file, std::vector<KeyEvent>* events, std::string* error) {
  // The read stops past the bound for every kind of file: /dev/zero and pipes have no size.
  const std::string shown = Escaped(file);
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    *error = shown + ": key script is a folder";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = shown + ": key script cannot be read";
    return false;
  }
  std::string text;
  char chunk[1 << 16];
  while (in && text.size() <= kMaxKeyScriptBytes) {
    in.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    *error = shown + ": key script cannot be read";
    return false;
  }
  return ParseKeyScript(text, file, events, error);
}

}  // namespace knl::run
