#include "net/room_code.h"

namespace knl::net {
namespace {

constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr int kLetters = 8;

int LetterValue(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int i = 0; i < 32; ++i) {
    if (kAlphabet[i] == c) return i;
  }
  return -1;
}

}  // namespace

std::string FormatRoomCode(std::uint64_t code) {
  std::string text;
  for (int i = 0; i < kLetters; ++i) {
    if (i == 4) text += '-';
    text += kAlphabet[(code >> (5 * (kLetters - 1 - i))) & 31];
  }
  return text;
}

bool ParseRoomCode(std::string_view text, std::uint64_t* code) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::uint64_t value = 0;
  int letters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-' && i == 4 && text.size() == kLetters + 1) continue;
    const int v = LetterValue(text[i]);
    if (v < 0 || letters == kLetters) return false;
    value = (value << 5) | static_cast<std::uint64_t>(v);
    ++letters;
  }
  if (letters != kLetters) return false;
  *code = value;
  return true;
}

}  // namespace knl::net
