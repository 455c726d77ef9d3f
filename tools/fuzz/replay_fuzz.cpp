// libFuzzer target over the replay reader: any bytes must either decode to a
// replay that encodes back to the very same bytes, or be refused with a
// one-line reason that leaves the result alone. Half the inputs get their
// length and checksum put right first, so the fuzzer reaches the fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace {

void Check(const std::vector<std::uint8_t>& bytes) {
  knl::replay::Replay r;
  r.ticks = 12345;
  std::string error;
  if (knl::replay::Decode(bytes.data(), bytes.size(), &r, &error)) {
    if (!error.empty()) std::abort();
    if (knl::replay::Encode(r) != bytes) std::abort();
  } else {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    if (r.ticks != 12345) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  Check(bytes);
  if (bytes.size() >= 13 && bytes.size() <= knl::replay::kMaxFileBytes) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[5 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i) h = (h ^ bytes[i]) * 16777619u;
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(h >> (8 * i));
    Check(bytes);
  }
  return 0;
}
