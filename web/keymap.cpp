#include "web/keymap.h"

namespace knl::web {
namespace {

constexpr int kNumpad0 = 96;
constexpr int kLetterA = 65;

// The one character after `prefix` when it lies in first..last, else -1.
int SuffixIn(std::string_view code, std::string_view prefix, char first, char last) {
  if (code.size() != prefix.size() + 1 || code.substr(0, prefix.size()) != prefix) return -1;
  const char c = code.back();
  return c >= first && c <= last ? c - first : -1;
}

}  // namespace

int VirtualKey(std::string_view code) {
  if (const int digit = SuffixIn(code, "Numpad", '0', '9'); digit >= 0) return kNumpad0 + digit;
  if (const int letter = SuffixIn(code, "Key", 'A', 'Z'); letter >= 0) return kLetterA + letter;
  return 0;
}

}  // namespace knl::web
