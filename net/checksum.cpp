#include "net/checksum.h"

#include <cstring>

namespace knl::net {
namespace {

// A multiply-rotate mix over 64-bit words in four independent lanes: fast
// enough to run over the whole screen every tick, and any changed word
// changes the result.
class Hasher {
 public:
  void Word(std::uint64_t w) { Mix(lanes_[0], w); }
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
      std::uint64_t w[4];
      std::memcpy(w, p + i, 32);
      for (int k = 0; k < 4; ++k) Mix(lanes_[k], w[k]);
    }
    for (; i + 8 <= size; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      Word(w);
    }
    std::uint64_t tail = size;
    // Every byte is written before it is hashed; the analyzer loses track of
    // floats copied in as bytes.
    for (; i < size; ++i)
      tail = tail << 8 | p[i];  // NOLINT(clang-analyzer-core.UndefinedBinaryOperatorResult)
    Word(tail);
  }
  std::uint64_t Value() const {
    std::uint64_t h = 0x243F6A8885A308D3ull;
    for (std::uint64_t lane : lanes_) Mix(h, lane);
    return h ^ (h >> 29);
  }

 private:
  static void Mix(std::uint64_t& h, std::uint64_t w) {
    h ^= w * 0x9E3779B97F4A7C15ull;
    h = (h << 27 | h >> 37) * 0xC2B2AE3D27D4EB4Full;
  }
  std::uint64_t lanes_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                             0x082EFA98EC4E6C89ull};
};

void AddSurface(Hasher& h, const Surface& surface) {
  h.Word(static_cast<std::uint64_t>(surface.Width()) << 32 | static_cast<std::uint32_t>(surface.Height()));
  h.Bytes(surface.Pixels().data(), surface.Pixels().size() * sizeof(Rgb));
  // The pen goes on from where it stopped: colours, current point and font count too.
  h.Word(static_cast<std::uint64_t>(surface.ForeColor) << 32 | surface.FillColor);
  h.Word(static_cast<std::uint64_t>(surface.BackColor) << 8 | static_cast<std::uint64_t>(surface.FillMode));
  float pen[3] = {surface.CurrentX, surface.CurrentY, surface.FontSize};
  h.Bytes(pen, sizeof pen);
  h.Bytes(surface.FontName.data(), surface.FontName.size());
}

}  // namespace

std::uint64_t Checksum(const GameState& s, std::uint64_t random_state, const Surface& main) {
  Hasher h;
  h.Bytes(&s, sizeof s);
  h.Word(random_state);
  AddSurface(h, main);
  return h.Value();
}

std::uint64_t Checksum(const GameState& s, std::uint64_t random_state) {
  Hasher h;
  h.Bytes(&s, sizeof s);
  h.Word(random_state);
  return h.Value();
}

std::uint64_t SurfaceChecksum(const Surface& surface) {
  Hasher h;
  AddSurface(h, surface);
  return h.Value();
}

}  // namespace knl::net
