#include "trace/trace.h"

#include <charconv>
#include <cstdio>

namespace knl::trace {
namespace {

void AppendInt(std::string& out, std::int64_t v) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  out.append(buffer, end);
}

// The shortest text that reads back as the same number, also for a reader
// that parses it in double precision.
void AppendFloat(std::string& out, float v) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v)).ptr;
  out.append(buffer, end);
}

void AppendField(std::string& out, const char* name, std::int64_t v) {
  out += '"';
  out += name;
  out += "\":";
  AppendInt(out, v);
  out += ',';
}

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
  out += "\"shadow\":[";
  AppendInt(out, s.ShadowX[p]);
  out += ',';
  AppendInt(out, s.ShadowY[p]);
  out += "]}";
}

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

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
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
  out += "\"message\":" + JsonString(message) + ",\"wins\":[";
  AppendInt(out, s.Wins[0]);
  out += ',';
  AppendInt(out, s.Wins[1]);
  out += "]}\n";
  return out;
}

}  // namespace knl::trace
