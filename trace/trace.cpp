/*
 * Builds each trace line as one string, by appending JSON pieces in a fixed order so that equal
 * states give equal bytes. The line functions write their own members and pass the game state to
 * AppendState, which writes both fighters. Random draws go through NumberText, which asks Shortest
 * for digits and an exponent and then picks a layout. Nothing is kept between calls.
 */
#include "trace/trace.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace knl::trace {
namespace {

// The longest 64-bit value takes 20 characters with its sign, so the buffer is large enough.
// to_chars writes no terminating zero, hence the append up to its end pointer.
void AppendInt(std::string& out, std::int64_t v) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  out.append(buffer, end);
}

// The shortest text that reads back as the same number, also for a reader
// that parses it in double precision.
void AppendFloat(std::string& out, float v) {
  // Widening first means the digits must identify the double: 0.1f comes out as
  // 0.10000000149011612, not 0.1.
  out += NumberText(static_cast<double>(v));
}

// Leaves a trailing comma, so another member must follow before the object is closed. The name
// goes in unescaped and has to be plain text.
void AppendField(std::string& out, const char* name, std::int64_t v) {
  out += '"';
  out += name;
  out += "\":";
  AppendInt(out, v);
  out += ',';
}

// An empty list still writes "rand":[] and, like AppendField, ends with a comma.
void AppendRand(std::string& out, const std::vector<float>& rand) {
  out += "\"rand\":[";
  for (std::size_t i = 0; i < rand.size(); ++i) {
    if (i > 0) out += ',';
    AppendFloat(out, rand[i]);
  }
  out += "],";
}

void AppendFighter(std::string& out, const GameState& s, int p) {
  out += '{';
  AppendField(out, "act", s.Act[p]);
  AppendField(out, "frame", s.ActFrame[p]);
  AppendField(out, "pose", s.Pose[p]);
  AppendField(out, "face", s.Face[p]);
  AppendField(out, "x", s.X[p]);
  AppendField(out, "y", s.Y[p]);
  AppendField(out, "dx", s.Dx[p]);
  AppendField(out, "dy", s.Dy[p]);
  AppendField(out, "life", s.Life[p]);
  AppendField(out, "keyact", s.KeyAct[p]);
  AppendField(out, "toward", s.Toward[p]);
  AppendField(out, "spark", s.SparkOn[p]);
  AppendField(out, "special", s.SpecialOn[p]);
  AppendField(out, "guard", s.GuardRate[p]);
  // Written last and by hand because the object closes here, with no comma after it.
  out += "\"shadow\":[";
  AppendInt(out, s.ShadowX[p]);
  out += ',';
  AppendInt(out, s.ShadowY[p]);
  out += "]}";
}

// Ends without a comma, so callers put the state last in their object.
void AppendState(std::string& out, const GameState& s) {
  out += "\"state\":{";
  AppendField(out, "countdown", s.Countdown);
  AppendField(out, "over", s.Over);
  out += "\"f\":[";
  AppendFighter(out, s, 0);
  out += ',';
  AppendFighter(out, s, 1);
  out += "]}";
}

}  // namespace

namespace {

// "d.ddd" digits and a power of ten as text strtod reads.
std::string Scientific(const std::string& digits, int exponent) {
  // Digits "125" with exponent 2 become "1.25e2".
  std::string text = digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  return text + "e" + std::to_string(exponent);
}

// The digits one unit up or down in their last place, the power of ten kept right.
bool Step(std::string* digits, int* exponent, int by) {
  // Works on a copy, so a failed step leaves the caller's digits and exponent untouched.
  std::string d = *digits;
  int i = static_cast<int>(d.size()) - 1;
  for (; i >= 0; --i) {
    const int next = d[static_cast<std::size_t>(i)] - '0' + by;
    if (next >= 0 && next <= 9) {
      d[static_cast<std::size_t>(i)] = static_cast<char>('0' + next);
      break;
    }
    // This place overflowed or ran below zero: it wraps, and the loop carries into the digit on
    // its left.
    d[static_cast<std::size_t>(i)] = by > 0 ? '0' : '9';
  }
  // The carry ran off the front: "999" up became "000", and turns into "100" with the exponent one
  // higher.
  if (i < 0) {
    if (by < 0) return false;
    d = "1" + d.substr(0, d.size() - 1);
    ++*exponent;
  } else if (d[0] == '0') {
    // A borrow emptied the leading digit: "100" down became "099", and turns into "999" with the
    // exponent one lower. A single "1" stepped down would be zero, which has no such form.
    if (d.size() == 1) return false;
    d = d.substr(1) + "9";
    --*exponent;
  }
  *digits = d;
  return true;
}

// The fewest significant digits that read back as v, closest to v among
// those; on a power of two the correctly rounded ones may miss and a
// neighbour hit.
void Shortest(double v, std::string* digits, int* exponent) {
  char buffer[64];
  // Seventeen significant digits identify every double, so the last pass always returns.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(v));
    const std::string text = buffer;
    const std::size_t e = text.find('e');
    std::string d;
    for (std::size_t i = 0; i < e; ++i) {
      if (text[i] != '.') d += text[i];
    }
    const int x = std::atoi(text.c_str() + e + 1);
    if (std::strtod(buffer, nullptr) == std::fabs(v) || precision == 17) {
      *digits = d;
      *exponent = x;
      return;
    }
    // The rounded digits missed, so both neighbours of the same length are tried before a digit is
    // added; -1 means that none has matched yet.
    const long double exact = std::fabs(v);
    long double best = -1;
    for (const int by : {1, -1}) {
      std::string n = d;
      int nx = x;
      if (!Step(&n, &nx, by)) continue;
      const std::string candidate = Scientific(n, nx);
      if (std::strtod(candidate.c_str(), nullptr) != std::fabs(v)) continue;
      // Both candidates read back as v in double, so the distance is taken in long double, which
      // can tell them apart where it is wider. On a tie the upward step, tried first, stays.
      const long double off = std::fabs(std::strtold(candidate.c_str(), nullptr) - exact);
      if (best >= 0 && off >= best) continue;
      best = off;
      *digits = n;
      *exponent = nx;
    }
    if (best >= 0) return;
  }
}

}  // namespace

// Not std::to_chars: the page's standard library has none for floating point.
// The fewest digits that read back as v, in the shorter of the fixed and the
// scientific form, fixed on a tie.
std::string NumberText(double v) {
  // These print without the 'e' that Shortest looks for, so they must leave before it is called.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  const bool negative = v < 0;
  std::string digits;
  int exponent = 0;
  Shortest(v, &digits, &exponent);
  // Room for the largest double in fixed form, which has 309 digits.
  char buffer[320];
  const int count = static_cast<int>(digits.size());

  std::string scientific = digits.substr(0, 1);
  if (count > 1) scientific += "." + digits.substr(1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  scientific += exponent < 0 ? "e-" : "e+";
  // The exponent has at least two digits, as in 1e-07.
  if (magnitude < 10) scientific += '0';
  scientific += std::to_string(magnitude);

  std::string fixed;
  if (exponent < 0) {
    // Digits "15" with exponent -3 get two zeros after the point: 0.0015.
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (count <= exponent + 1) {
    // A whole number is written with its exact digits, as long as the shortest with zeros.
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(v));
    fixed = buffer;
  } else {
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    // Digits "125" with exponent 1 split after two places: 12.5.
    fixed = digits.substr(0, whole) + "." + digits.substr(whole);
  }
  // 10000 ties with 1e+04 and stays fixed, while 100000 is longer than 1e+05 and gives way to it.
  return (negative ? "-" : "") + (scientific.size() < fixed.size() ? scientific : fixed);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // The cast above keeps bytes from 0x80 up out of this branch where char is signed, so UTF-8
      // text passes through unchanged. The escape takes six characters and a zero.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string BeginLine(std::int64_t match, int select_ticks, const std::vector<float>& rand,
                      const GameState& s) {
  std::string out = "{\"event\":\"begin\",";
  AppendField(out, "match", match);
  AppendField(out, "select_ticks", select_ticks);
  AppendRand(out, rand);
  AppendState(out, s);
  out += "}\n";
  return out;
}

std::string TickLine(std::int64_t tick, const std::vector<KeyEvent>& keys, const std::vector<float>& rand,
                     const GameState& s) {
  std::string out = "{";
  AppendField(out, "tick", tick);
  out += "\"keys\":[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    out += keys[i].down ? "[\"down\"," : "[\"up\",";
    // The code closes its pair, so it goes through AppendInt, which adds no comma.
    AppendInt(out, keys[i].code);
    out += ']';
  }
  out += "],";
  AppendRand(out, rand);
  AppendState(out, s);
  out += "}\n";
  return out;
}

std::string SideStateLine(const std::string& side, std::int64_t tick, const GameState& s) {
  std::string out = "{\"side\":" + JsonString(side) + ",";
  AppendField(out, "tick", tick);
  AppendState(out, s);
  out += "}\n";
  return out;
}

std::string EndLine(std::int64_t match, int over, const std::string& message, const GameState& s) {
  std::string out = "{\"event\":\"end\",";
  AppendField(out, "match", match);
  AppendField(out, "over", over);
  // The message may hold quotes or control characters, so it is escaped.
  out += "\"message\":" + JsonString(message) + ",\"wins\":[";
  AppendInt(out, s.Wins[0]);
  out += ',';
  AppendInt(out, s.Wins[1]);
  out += "]}\n";
  return out;
}

}  // namespace knl::trace
