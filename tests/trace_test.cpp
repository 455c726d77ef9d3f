// The trace's numbers: written without std::to_chars (the page's standard
// library has none for floating point), yet the same text, so the page's
// trace and the simulator's compare byte for byte.
#include "trace/trace.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace knl::trace {
namespace {

std::string ToChars(double v) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

TEST(TraceNumbers, AreWhatToCharsWritesForTheGamesFloatsAndTheEdges) {
  const double edges[] = {0.0,
                          -0.0,
                          1.0,
                          0.5,
                          0.1,
                          static_cast<double>(0.1f),
                          0.999999940395355,
                          1e-5,
                          1.2e-5,
                          123456.0,
                          1e20,
                          1.5e21,
                          1234567890123456789.0,
                          -0.000123,
                          -42.25,
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::max(),
                          static_cast<double>(std::numeric_limits<float>::min()),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  for (const double v : edges) EXPECT_EQ(NumberText(v), ToChars(v)) << ToChars(v);

  // The random source's numbers are floats in [0, 1): a wide sample of them, and of any float.
  std::mt19937 bits(7);
  for (int i = 0; i < 20000; ++i) {
    const float unit = static_cast<float>(bits() >> 8) / 16777216.0f;
    ASSERT_EQ(NumberText(unit), ToChars(unit)) << ToChars(unit);
    const std::uint32_t raw = static_cast<std::uint32_t>(bits());
    float any;
    std::memcpy(&any, &raw, sizeof any);
    if (std::isnan(any)) continue;
    ASSERT_EQ(NumberText(any), ToChars(any)) << ToChars(any);
  }
}

}  // namespace
}  // namespace knl::trace
