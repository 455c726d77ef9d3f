// The headless simulator plays real bouts; these tests read its trace back
// and check the rules a trace makes visible: what each hit costs, the guard,
// the ring-out, the knock-out and its message. Also its command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/compositor.h"
#include "gfx/bmp.h"
#include "gfx/surface.h"
#include "run/argument.h"
#include "run/escape.h"
#include "run/key_script.h"
#include "run/options.h"
#include "tools/sim/invariants.h"
#include "tools/sim/simulator.h"

namespace knl::sim {
namespace {

using run::Escaped;
using run::KeyEvent;
using run::ParseKeyScript;

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Just enough JSON to read a trace back: objects keep their key order.

struct Json {
  using Object = std::vector<std::pair<std::string, Json>>;
  using Array = std::vector<Json>;
  // Numbers of any form are held as double. Asking for the wrong kind makes std::get throw, so a
  // trace of another shape fails the test instead of giving a default.
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> v;

  // Members are searched in the order of the text and the first match wins. A missing key throws,
  // which gtest reports as a failure.
  const Json& operator[](const std::string& key) const {
    for (const auto& [k, value] : std::get<Object>(v)) {
      if (k == key) return value;
    }
    throw std::runtime_error("no key " + key);
  }
  const Json& operator[](std::size_t i) const { return std::get<Array>(v).at(i); }
  bool Has(const std::string& key) const {
    for (const auto& kv : std::get<Object>(v)) {
      if (kv.first == key) return true;
    }
    return false;
  }
  int Int() const { return static_cast<int>(std::get<double>(v)); }
  double Number() const { return std::get<double>(v); }
  const std::string& Str() const { return std::get<std::string>(v); }
  const Array& Items() const { return std::get<Array>(v); }
  // Keys come in the order of the text, which lets a test check the order of a line's fields.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& kv : std::get<Object>(v)) keys.push_back(kv.first);
    return keys;
  }
};

// A recursive reader with one character of lookahead. Value picks a method by the next character,
// and each method leaves i_ just past what it read. Blanks are not skipped outside strings, so it
// reads only compact JSON such as the trace's.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : t_(text) {}
  // The whole text as one value; throws on anything malformed.
  Json ReadAll() {
    Json value = Value();
    // Value stops after one value, so anything left on the line, such as a second object, is
    // refused here.
    if (i_ != t_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + " at " + std::to_string(i_) + " in " + t_);
  }
  // '\0' at the end lets the callers test one character without a length check; it matches none of
  // the characters they wait for, so cut-off text ends in Fail.
  char Peek() { return i_ < t_.size() ? t_[i_] : '\0'; }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected ") + c);
    ++i_;
  }
  Json Value() {
    const char c = Peek();
    if (c == '{') return Object();
    if (c == '[') return Array();
    if (c == '"') return Json{String()};
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    if (t_.compare(i_, 4, "true") == 0) return i_ += 4, Json{true};
    if (t_.compare(i_, 5, "false") == 0) return i_ += 5, Json{false};
    if (t_.compare(i_, 4, "null") == 0) return i_ += 4, Json{nullptr};
    Fail("expected a value");
  }
  Json Object() {
    Expect('{');
    Json::Object members;
    // A comma is expected before each member but the first, so in {"a":1,} the reader wants a key
    // after the comma, meets the brace and fails. Text cut short fails in Expect, so the loop
    // cannot spin.
    while (Peek() != '}') {
      if (!members.empty()) Expect(',');
      std::string key = String();
      Expect(':');
      members.emplace_back(std::move(key), Value());
    }
    Expect('}');
    return Json{std::move(members)};
  }
  Json Array() {
    Expect('[');
    Json::Array items;
    while (Peek() != ']') {
      if (!items.empty()) Expect(',');
      items.push_back(Value());
    }
    Expect(']');
    return Json{std::move(items)};
  }
  std::string String() {
    Expect('"');
    std::string s;
    while (Peek() != '"') {
      if (i_ >= t_.size()) Fail("unterminated string");
      if (t_[i_] == '\\') {
        ++i_;
        const char e = Peek();
        if (e == 'u') {
          s += static_cast<char>(std::stoi(t_.substr(i_ + 1, 4), nullptr, 16));
          i_ += 5;
          continue;
        }
        // n becomes a newline; another escaped character stands for itself, which covers the quote
        // and the backslash.
        s += e == 'n' ? '\n' : e;
      } else {
        s += t_[i_];
      }
      ++i_;
    }
    Expect('"');
    return s;
  }
  Json Number() {
    const std::size_t start = i_;
    while (i_ < t_.size() && std::string("+-0123456789.eE").find(t_[i_]) != std::string::npos) ++i_;
    return Json{std::stod(t_.substr(start, i_ - start))};
  }

  // Held by reference: the text must outlive the reader. ReadTrace passes a named line for that.
  const std::string& t_;
  std::size_t i_ = 0;
};

// ---------------------------------------------------------------------------
// A trace read back into matches.

struct Fighter {
  // ReadFighter fills these by position, so a field added or moved here must be matched there.
  int act, frame, pose, face, x, y, dx, dy, life, keyact;
};

// One fight tick: the key events delivered before it as direction and code, the random numbers
// drawn in it, and the state written for it. f[0] is Player 1 and f[1] Player 2.
struct Tick {
  long long tick;
  std::vector<std::pair<std::string, int>> keys;
  std::vector<double> rand;
  int countdown, over;
  Fighter f[2];
};

// One match from its begin line on. ended stays false when the run stops before an end line, and
// over, message and wins then keep their empty start values.
struct Match {
  std::vector<double> begin_rand;
  std::vector<Tick> ticks;
  bool ended = false;
  int over = 0;
  std::string message;
  int wins[2] = {};
};

Fighter ReadFighter(const Json& j) {
  return {j["act"].Int(), j["frame"].Int(), j["pose"].Int(), j["face"].Int(), j["x"].Int(),
          j["y"].Int(),   j["dx"].Int(),    j["dy"].Int(),   j["life"].Int(), j["keyact"].Int()};
}

std::vector<double> ReadNumbers(const Json& j) {
  std::vector<double> numbers;
  for (const Json& n : j.Items()) numbers.push_back(n.Number());
  return numbers;
}

// Each line is one JSON object. A begin event opens a match, another event closes the newest one,
// and a line without an event is a tick of the newest one.
std::vector<Match> ReadTrace(const std::string& text) {
  std::vector<Match> matches;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const Json e = JsonReader(line).ReadAll();
    if (e.Has("event") && e["event"].Str() == "begin") {
      matches.emplace_back();
      matches.back().begin_rand = ReadNumbers(e["rand"]);
    } else if (e.Has("event")) {
      // With no match open, size() - 1 wraps to the largest size_t and at() throws, so an event
      // before its begin is caught.
      Match& m = matches.at(matches.size() - 1);
      m.ended = true;
      m.over = e["over"].Int();
      m.message = e["message"].Str();
      m.wins[0] = e["wins"][0].Int();
      m.wins[1] = e["wins"][1].Int();
    } else {
      Tick t{};
      t.tick = static_cast<long long>(e["tick"].Number());
      for (const Json& k : e["keys"].Items()) t.keys.emplace_back(k[0].Str(), k[1].Int());
      t.rand = ReadNumbers(e["rand"]);
      t.countdown = e["state"]["countdown"].Int();
      t.over = e["state"]["over"].Int();
      t.f[0] = ReadFighter(e["state"]["f"][0]);
      t.f[1] = ReadFighter(e["state"]["f"][1]);
      matches.at(matches.size() - 1).ticks.push_back(t);
    }
  }
  return matches;
}

// ---------------------------------------------------------------------------
// The rules as a trace shows them.

bool InHurt(const Fighter& f) {
  // 6 comes from a punch, 7 from a kick or special and 8 from a throw, as CheckHitCosts tells them
  // apart.
  return f.act >= 6 && f.act <= 8;
}
// The hit resolution puts the victim into its hurt action at frame 0, after
// the frame step; no other tick shows a hurt action at frame 0.
bool JustHit(const Fighter& f) {
  return InHurt(f) && f.frame == 0;
}

// Counts how often each rule was met. A rule that did not come up in a bout passes unseen, so
// tests check these counts as well.
struct Seen {
  int punches = 0, kicks = 0, throws = 0, specials = 0, guards = 0, ring_outs = 0, walks = 0;
};

// Follows every hit to the tick its victim goes down and checks the cells it
// cost: punch 2, kick 5, throw 3, special 5 and 1 for the attacker.
void CheckHitCosts(const Match& m, Seen* seen) {
  for (std::size_t t = 1; t < m.ticks.size(); ++t) {
    for (int v = 0; v < 2; ++v) {
      const Fighter& victim = m.ticks[t].f[v];
      const Fighter& attacker = m.ticks[t].f[1 - v];
      if (!JustHit(victim)) continue;
      // Poses 15 to 29 are the mirrored half, so the remainder gives the same number for both
      // directions: 7 and 22 are both the punch.
      const int hit_pose = attacker.pose % 15;
      int cost = 0;
      // The victim's action tells punch and throw apart; a kick and a special both give action 7,
      // so there the attacker's pose decides.
      if (victim.act == 6) {
        EXPECT_EQ(hit_pose, 7) << "tick " << m.ticks[t].tick << ": a punch hurts";
        cost = 2, ++seen->punches;
      } else if (victim.act == 8) {
        EXPECT_EQ(hit_pose, 6) << "tick " << m.ticks[t].tick << ": a throw grips";
        cost = 3, ++seen->throws;
      } else if (hit_pose == 8) {
        cost = 5, ++seen->kicks;
      } else {
        EXPECT_EQ(hit_pose, 14) << "tick " << m.ticks[t].tick << ": knocked back by a kick or special";
        cost = 5, ++seen->specials;
        const int before = m.ticks[t - 1].f[1 - v].life;
        // Life does not go below 1: from 20 it goes to 19, from 1 it stays at 1.
        EXPECT_EQ(attacker.life, std::max(1, before - 1))
            << "tick " << m.ticks[t].tick << ": the special costs "
            << "its attacker one cell";
      }
      // The cost is not yet taken in the tick of the hit. It shows once the victim reaches action
      // 10, so the life is kept here and the ticks after it are followed until then.
      const int life = victim.life;
      for (std::size_t u = t + 1; u < m.ticks.size(); ++u) {
        const Fighter& f = m.ticks[u].f[v];
        if (JustHit(f) || f.act == 9) break;  // hit again in the air, or off the edge: another count
        if (f.act == 10) {
          // At most life - 1 can be lost. A kick at life 31 leaves 26; at life 3 it takes min(5,
          // 2) = 2 and leaves 1.
          EXPECT_EQ(life - f.life, std::min(cost, life - 1))
              << "fighter " << v << " hit at tick " << m.ticks[t].tick << " went down at tick "
              << m.ticks[u].tick;
          break;
        }
        ASSERT_TRUE(InHurt(f)) << "tick " << m.ticks[u].tick << ": a hurt action ends only in Down";
      }
    }
  }
}

// A fighter walking away from the side it faces shows the guard pose and
// stands still whenever the opponent shows an attack pose (above 5).
void CheckGuards(const Match& m, Seen* seen) {
  for (const Tick& t : m.ticks) {
    for (int v = 0; v < 2; ++v) {
      const Fighter& f = t.f[v];
      if (f.act == 1 || f.act == 2) ++seen->walks;
      // 3 - 2 * act is 1 for action 1 and -1 for action 2, so action 1 counts as walking away when
      // face is 1 and action 2 when face is -1.
      const bool walks_away = (f.act == 1 || f.act == 2) && 3 - 2 * f.act == f.face;
      // The remainder drops the mirroring: pose 21 gives 6 and calls for a guard, pose 20 gives 5
      // and does not.
      if (!walks_away || t.f[1 - v].pose % 15 <= 5) continue;
      EXPECT_EQ(f.pose % 15, 10) << "tick " << t.tick << ": fighter " << v << " guards";
      EXPECT_EQ(f.dx, 0) << "tick " << t.tick << ": a guarding fighter stands still";
      ++seen->guards;
    }
  }
}

// Standing on the floor more than 168 from its centre drops a fighter off the
// edge with life 2; its fall then takes the life to 1. The fighter is still
// at y = 200 in the tick after the drop, since only the compositor moves it,
// so the drop can come once more there before the fall begins.
void CheckRingOuts(const Match& m, Seen* seen) {
  // Both neighbours of a tick are read, so the first and last are left out. Writing t + 1 < size()
  // also works for an empty match, where size() - 1 would wrap.
  for (std::size_t t = 1; t + 1 < m.ticks.size(); ++t) {
    for (int v = 0; v < 2; ++v) {
      const Fighter& f = m.ticks[t].f[v];
      const Fighter& before = m.ticks[t - 1].f[v];
      if (f.act != 9 || f.frame != 1) continue;  // frame 1 of RingOut shows only in the tick of a drop
      // Off the floor means x below 120 or above 456: 288 - 168 and 288 + 168.
      EXPECT_GT(std::abs(before.x - 288), 168) << "tick " << m.ticks[t].tick;
      EXPECT_EQ(before.y, 200) << "tick " << m.ticks[t].tick << ": only a fighter on the floor falls off";
      EXPECT_EQ(f.life, 2) << "tick " << m.ticks[t].tick;
      if (before.act != 9) ++seen->ring_outs;
      const Fighter& next = m.ticks[t + 1].f[v];
      // When the next tick is a drop again it sets life to 2 once more, so the 1 is looked for
      // only after the last drop.
      if (next.act != 9 || next.frame != 1) {
        EXPECT_EQ(next.life, 1) << "tick " << m.ticks[t + 1].tick;
      }
    }
  }
}

const char* ExpectedMessage(int over) {
  // over is a set of bits for the fighters that are down: 1 is Player 1, 2 is Player 2 and 3 both,
  // hence the other side's name in the text. Any other value gives an empty text.
  static const std::map<int, const char*> messages = {
      {1, "P l a y e r 2  WIN !!"}, {2, "P l a y e r 1  WIN !!"}, {3, "D R A W ! ! "}};
  return messages.count(over) != 0 ? messages.at(over) : "";
}

// The match ends in the first tick that finds a fighter at life 1 lying down
// (drawn lying in the tick before), with the message for the side that stayed
// up and a win for it; a draw counts for nobody.
void CheckKnockOut(const Match& m, const int (&wins_before)[2]) {
  // These are ASSERTs because the lines below read the last two ticks, which a shorter match does
  // not have.
  ASSERT_TRUE(m.ended);
  ASSERT_GE(m.ticks.size(), 2u);
  const Tick& last = m.ticks.back();
  const Tick& before = m.ticks[m.ticks.size() - 2];
  EXPECT_EQ(last.over, m.over);
  for (std::size_t t = 0; t + 1 < m.ticks.size(); ++t) ASSERT_EQ(m.ticks[t].over, 0) << m.ticks[t].tick;
  ASSERT_GE(m.over, 1);
  ASSERT_LE(m.over, 3);
  for (int p = 0; p < 2; ++p) {
    // p + 1 is the bit of fighter p: 1 for 0 and 2 for 1. With over 3 both pass and both are
    // checked.
    if ((m.over & (p + 1)) == 0) continue;
    EXPECT_EQ(last.f[p].life, 1) << "fighter " << p << " knocked out";
    EXPECT_EQ(before.f[p].pose % 15, 13) << "fighter " << p << " lay on the floor";
  }
  EXPECT_EQ(m.message, ExpectedMessage(m.over));
  // over 2 means that fighter 1 went down, so fighter 0 gains the win; 3 adds to neither.
  EXPECT_EQ(m.wins[0], wins_before[0] + (m.over == 2 ? 1 : 0));
  EXPECT_EQ(m.wins[1], wins_before[1] + (m.over == 1 ? 1 : 0));
}

// Runs the checks on each match in order, since the win counts carry on from one match to the
// next. A failed ASSERT leaves only the helper it stands in, so the other checks still run. A
// match cut short has no knock-out to check.
Seen CheckRules(const std::vector<Match>& matches) {
  Seen seen;
  int wins[2] = {0, 0};
  for (const Match& m : matches) {
    CheckHitCosts(m, &seen);
    CheckGuards(m, &seen);
    CheckRingOuts(m, &seen);
    if (m.ended) {
      CheckKnockOut(m, wins);
      wins[0] = m.wins[0];
      wins[1] = m.wins[1];
    }
  }
  return seen;
}

// ---------------------------------------------------------------------------
// Running the simulator.

// A plain sheet with a box for every figure, so the bouts do not depend on
// the art; written once per test program.
const std::string& TestSheet() {
  // Built on the first call and kept for the later ones. The process id in the name keeps test
  // programs that run at the same time apart.
  static const std::string file = [] {
    Surface sheet;
    sheet.Resize(30 * kCell, 6 * kCell);
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 30; ++c) {
        for (int y = 0; y < kCell; ++y) {
          for (int x = 0; x < kCell; ++x) {
            // The figure is a box 32 wide from row 8 to the cell's end. A character takes two rows
            // of cells: the picture, black around the box, and below it the mask, black inside the
            // box and white around it.
            const bool figure = x >= 16 && x < 48 && y >= 8;
            // c % 15 gives a mirrored cell the colour of its plain twin: columns 2 and 17 both get
            // blue 16.
            sheet.Row(128 * k + y)[kCell * c + x] = figure ? MakeRgb(200, 40 * k, 8 * (c % 15)) : 0;
            sheet.Row(128 * k + kCell + y)[kCell * c + x] = figure ? 0 : 0xFFFFFF;
          }
        }
      }
    }
    const std::string name =
        (fs::temp_directory_path() / ("knl_sim_test_sheet_" + std::to_string(getpid()) + ".bmp")).string();
    std::string error;
    if (!SaveBitmapFile(sheet, name, &error)) throw std::runtime_error(error);
    std::atexit([] { std::remove(TestSheet().c_str()); });
    return name;
  }();
  return file;
}

// check_invariants makes each run built on these options test its state as well, beside what the
// test itself looks at.
Options BaseOptions() {
  Options o;
  o.sheet = TestSheet();
  o.output = Output::Trace;
  o.check_invariants = true;
  return o;
}

// A failed run is reported through EXPECT but its output is still returned, so a caller may get
// fewer matches than it asked for.
std::string Simulate(const Options& o) {
  std::ostringstream out;
  Summary summary;
  std::string error;
  const int status = RunSimulation(o, out, &summary, &error);
  EXPECT_EQ(status, kExitOk) << error;
  return out.str();
}

// A key script written to a file of its own.
class KeyFile {
 public:
  // The process id and a counter make the name unique among live objects and test programs.
  explicit KeyFile(const std::string& text)
      : name_((fs::temp_directory_path() /
               ("knl_sim_keys_" + std::to_string(getpid()) + "_" + std::to_string(counter_++) + ".txt"))
                  .string()) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // simulator opens it.
    std::ofstream(name_) << text;
  }
  // The file goes with the object, which must therefore outlive the runs that read it.
  ~KeyFile() { std::remove(name_.c_str()); }
  const std::string& Name() const { return name_; }

 private:
  static inline int counter_ = 0;
  std::string name_;
};

// Player 2 (letter keys) against Player 1 (keypad): Player 1 guards Player 2's
// kicks by walking away, then takes a punch, a kick, a throw and Player 2's
// special, and at last walks off the left edge of the floor.
constexpr const char* kBoutScript = R"(# guard: Player 1 walks right, away from the side it faces
14 down 102
14 down 67
24 up 67
24 up 102
# Player 2 walks in and punches once
25 down 71
37 up 71
37 down 88
39 up 88
# kick
48 down 67
50 up 67
# walks in and throws Player 1 over its head
62 down 71
64 up 71
64 down 70
66 up 70
# the special, once Player 1 is up again
80 down 69
82 up 69
# Player 1 walks off the edge of the floor
100 down 100
)";

// ---------------------------------------------------------------------------

TEST(SimBout, KeyboardBoutShowsEveryRuleForEachSpecial) {
  const KeyFile keys(kBoutScript);
  // Each character has a special of its own, so the same script is played with all three as Player
  // 2.
  for (int c : {Kotethu, Myu, Zan}) {
    SCOPED_TRACE("Player 2 is character " + std::to_string(c));
    Options o = BaseOptions();
    o.keys_file = keys.Name();
    o.p2 = c;
    const std::vector<Match> matches = ReadTrace(Simulate(o));
    ASSERT_EQ(matches.size(), 1u);
    const Seen seen = CheckRules(matches);
    EXPECT_GT(seen.walks, 0);
    // Exact counts, not lower bounds: the script makes each attack once, so a missed or doubled
    // hit fails.
    EXPECT_EQ(seen.punches, 1);
    EXPECT_EQ(seen.kicks, 1);
    EXPECT_EQ(seen.throws, 1);
    EXPECT_EQ(seen.specials, 1);
    EXPECT_GT(seen.guards, 0);
    EXPECT_EQ(seen.ring_outs, 1);
    // The fall off the edge knocks Player 1 out.
    EXPECT_EQ(matches[0].over, 1);
  }
}

TEST(SimBout, WatchModeEndsWithAResultForEveryPair) {
  for (int p1 : {Kotethu, Myu, Zan}) {
    for (int p2 : {Kotethu, Myu, Zan}) {
      SCOPED_TRACE("characters " + std::to_string(p1) + " and " + std::to_string(p2));
      Options o = BaseOptions();
      o.cpu = 3;
      o.p1 = p1;
      o.p2 = p2;
      o.matches = 2;
      // With characters numbered 0 to 2 the pairs get the seeds 11 to 19, one each.
      o.seed = 11 + 3 * p1 + p2;
      const std::vector<Match> matches = ReadTrace(Simulate(o));
      ASSERT_EQ(matches.size(), 2u);
      for (const Match& m : matches) EXPECT_TRUE(m.ended);
      const Seen seen = CheckRules(matches);
      EXPECT_GT(seen.punches + seen.kicks + seen.throws + seen.specials, 0);
    }
  }
}

// Each side the computer drives fights on its own; a keyboard side with no
// keys pressed only stands, is hurt and gets up.
TEST(SimBout, EachControlModeDrivesOnlyItsSides) {
  // Bit p of the com item drives fighter p: item 2 is binary 10 and drives fighter 1 alone.
  const struct {
    int cpu;
    bool driven[2];
  } modes[] = {{0, {false, false}}, {1, {true, false}}, {2, {false, true}}, {3, {true, true}}};
  for (const auto& mode : modes) {
    SCOPED_TRACE("com item " + std::to_string(mode.cpu));
    Options o = BaseOptions();
    o.cpu = mode.cpu;
    // With nobody driven the match does not end by itself, so the tick budget has to stop it.
    o.ticks = 3000;
    const std::vector<Match> matches = ReadTrace(Simulate(o));
    ASSERT_EQ(matches.size(), 1u);
    bool acted[2] = {false, false};
    for (const Tick& t : matches[0].ticks) {
      for (int p = 0; p < 2; ++p) {
        const int a = t.f[p].act;
        // Actions 1 to 5 and 11 to 13 are the fighter's own doing; 0 and 6 to 10 also come to one
        // that is idle, when it stands or is hit.
        if ((a >= 1 && a <= 5) || (a >= 11 && a <= 13)) acted[p] = true;
      }
    }
    for (int p = 0; p < 2; ++p) EXPECT_EQ(acted[p], mode.driven[p]) << "fighter " << p;
    // Nobody fights when nobody is driven; otherwise the idle side loses.
    EXPECT_EQ(matches[0].ended, mode.cpu != 0);
    // The loser is the side not driven: with item 1 that is fighter 1, whose bit in over is 2.
    if (mode.cpu == 1) {
      EXPECT_EQ(matches[0].over, 2);
    } else if (mode.cpu == 2) {
      EXPECT_EQ(matches[0].over, 1);
    }
    CheckRules(matches);
  }
}

TEST(SimTrace, EveryLineHasTheFieldsInTheirOrder) {
  Options o = BaseOptions();
  o.cpu = 3;
  o.seed = 7;
  std::istringstream lines(Simulate(o));
  const std::vector<std::string> fighter = {"act",    "frame", "pose",    "face",  "x",
                                            "y",      "dx",    "dy",      "life",  "keyact",
                                            "toward", "spark", "special", "guard", "shadow"};
  std::string line;
  int begins = 0, ends = 0, ticks = 0;
  while (std::getline(lines, line)) {
    const Json e = JsonReader(line).ReadAll();
    const std::string kind = e.Has("event") ? e["event"].Str() : "tick";
    if (kind == "begin") {
      ++begins;
      EXPECT_EQ(e.Keys(), (std::vector<std::string>{"event", "match", "select_ticks", "rand", "state"}));
      EXPECT_EQ(e["select_ticks"].Int(), 3);
      EXPECT_EQ(e["rand"].Items().size(), 2u) << "begin draws both fighters' guard rates";
    } else if (kind == "end") {
      ++ends;
      EXPECT_EQ(e.Keys(), (std::vector<std::string>{"event", "match", "over", "message", "wins"}));
    } else {
      ++ticks;
      EXPECT_EQ(e.Keys(), (std::vector<std::string>{"tick", "keys", "rand", "state"}));
      EXPECT_EQ(e["tick"].Int(), ticks);
    }
    if (kind != "end") {
      const Json& s = e["state"];
      EXPECT_EQ(s.Keys(), (std::vector<std::string>{"countdown", "over", "f"}));
      for (int p = 0; p < 2; ++p) EXPECT_EQ(s["f"][p].Keys(), fighter);
      // Every random number reads back as the single-precision value it was.
      for (const Json& r : e["rand"].Items()) {
        EXPECT_EQ(static_cast<double>(static_cast<float>(r.Number())), r.Number());
        EXPECT_GE(r.Number(), 0.0);
        EXPECT_LT(r.Number(), 1.0);
      }
    }
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_GT(ticks, 13);
}

TEST(SimTrace, SameArgumentsGiveIdenticalTraces) {
  Options o = BaseOptions();
  // The computer plays Player 2 only, so the masher's keys move Player 1 and both generators shape
  // the run.
  o.cpu = 2;
  o.matches = 3;
  o.mash = true;
  o.mash_seed = 5;
  const std::string first = Simulate(o);
  EXPECT_EQ(Simulate(o), first);
  // Only the game's seed changes and the masher keeps 5, so the difference comes from the game's
  // own draws.
  o.seed = 2;
  EXPECT_NE(Simulate(o), first) << "another seed gives another run";
}

// The masher has a generator of its own: in watch mode, where no key is taken
// up, the game draws the same numbers with and without it.
TEST(SimTrace, MashingLeavesTheGamesRandomNumbersAlone) {
  Options o = BaseOptions();
  o.cpu = 3;
  o.matches = 2;
  const auto draws = [](const std::vector<Match>& matches) {
    std::vector<double> all;
    for (const Match& m : matches) {
      all.insert(all.end(), m.begin_rand.begin(), m.begin_rand.end());
      for (const Tick& t : m.ticks) all.insert(all.end(), t.rand.begin(), t.rand.end());
    }
    return all;
  };
  const std::vector<Match> plain = ReadTrace(Simulate(o));
  o.mash = true;
  o.mash_seed = 99;
  const std::vector<Match> mashed = ReadTrace(Simulate(o));
  // Shows that the masher was at work; otherwise the equality below would prove nothing.
  std::size_t key_events = 0;
  for (const Tick& t : mashed[0].ticks) key_events += t.keys.size();
  EXPECT_GT(key_events, 0u);
  EXPECT_EQ(draws(mashed), draws(plain));
}

// Key events reach the game before the fight tick they name, counted over
// the whole run: the first tick of the second match comes after its begin.
TEST(SimTrace, KeysAreDeliveredBeforeTheirTick) {
  Options o = BaseOptions();
  o.matches = 2;
  o.ticks = 1;
  o.cpu = 3;
  const std::vector<Match> probe = ReadTrace(Simulate(o));
  ASSERT_EQ(probe.size(), 1u);
  o.matches = 2;
  o.ticks = 100000;
  const std::vector<Match> first = ReadTrace(Simulate(o));
  ASSERT_EQ(first.size(), 2u);
  // Tick numbers run on across matches, so the second match begins at the last number of the first
  // plus 1. The keyed run has the same seed, and watch mode takes up no key, so this number still
  // holds there.
  const long long second_start = first[0].ticks.back().tick + 1;

  // The indent, the blank line and the tab are part of the test: the script reader has to accept
  // them.
  const KeyFile keys("# Player 1 walks left\n  5 down 100\n\n" + std::to_string(second_start) + " up 100\n" +
                     std::to_string(second_start) + "\tdown 71\n");
  o.keys_file = keys.Name();
  const std::vector<Match> run = ReadTrace(Simulate(o));
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[0].ticks[3].keys.size(), 0u);
  EXPECT_EQ(run[0].ticks[4].keys, (std::vector<std::pair<std::string, int>>{{"down", 100}}));
  EXPECT_EQ(run[0].ticks[4].f[0].keyact, 1);
  EXPECT_EQ(run[1].ticks[0].tick, second_start);
  EXPECT_EQ(run[1].ticks[0].keys, (std::vector<std::pair<std::string, int>>{{"up", 100}, {"down", 71}}));
  // Key 100 is up again before this tick, so Player 1's keyact is back to 0 while key 71 sets
  // Player 2's to 2.
  EXPECT_EQ(run[1].ticks[0].f[0].keyact, 0);
  EXPECT_EQ(run[1].ticks[0].f[1].keyact, 2);
}

// --ticks bounds the run's fight ticks; a match end due on the last tick
// still runs.
TEST(SimRun, TickBudgetStopsTheRunButNotALastMatchEnd) {
  Options o = BaseOptions();
  o.cpu = 3;
  const std::vector<Match> whole = ReadTrace(Simulate(o));
  ASSERT_TRUE(whole[0].ended);
  const long long length = whole[0].ticks.back().tick;

  // Five matches are asked for so that the tick budget, not the match count, ends the run after
  // one.
  o.matches = 5;
  o.ticks = length;
  std::vector<Match> exact = ReadTrace(Simulate(o));
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_TRUE(exact[0].ended);
  // One tick less cuts the match before its end: for a bout of 300 ticks, 300 gives an end line
  // and 299 does not.
  o.ticks = length - 1;
  std::vector<Match> cut = ReadTrace(Simulate(o));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_FALSE(cut[0].ended);
  EXPECT_EQ(cut[0].ticks.size(), static_cast<std::size_t>(length - 1));
}

TEST(SimRun, QuietPrintsOnlyTheSummary) {
  Options o = BaseOptions();
  o.output = Output::Quiet;
  o.cpu = 3;
  o.matches = 2;
  std::ostringstream out;
  Summary summary;
  std::string error;
  ASSERT_EQ(RunSimulation(o, out, &summary, &error), kExitOk) << error;
  EXPECT_EQ(summary.matches, 2);
  // results is indexed by over, so 1 to 3 together must account for both matches.
  EXPECT_EQ(summary.results[1] + summary.results[2] + summary.results[3], 2);
  EXPECT_EQ(out.str(), SummaryLine(summary) + "\n");
  // rfind from position 0 can match only at the start, so it serves as a prefix test here and
  // below.
  EXPECT_EQ(out.str().rfind("matches=2 ", 0), 0u) << out.str();
}

TEST(SimRun, NormalOutputPrintsEachResultMessage) {
  Options o = BaseOptions();
  o.output = Output::Normal;
  o.cpu = 3;
  o.matches = 2;
  std::ostringstream out;
  Summary summary;
  std::string error;
  ASSERT_EQ(RunSimulation(o, out, &summary, &error), kExitOk) << error;
  std::istringstream lines(out.str());
  std::string line;
  for (int m = 0; m < 2; ++m) {
    std::getline(lines, line);
    EXPECT_TRUE(line == ExpectedMessage(1) || line == ExpectedMessage(2) || line == ExpectedMessage(3))
        << line;
  }
  std::getline(lines, line);
  EXPECT_EQ(line, SummaryLine(summary));
}

TEST(SimRun, FramesAreWrittenAsPngByTickNumber) {
  const fs::path dir = fs::temp_directory_path() / ("knl_sim_frames_" + std::to_string(getpid()));
  // Clears what an earlier process with the same id may have left, since the folder's whole list
  // of files is compared.
  fs::remove_all(dir);
  Options o = BaseOptions();
  o.output = Output::Quiet;
  o.ticks = 25;
  o.frames_dir = (dir / "bout").string();  // made when missing
  o.frames_every = 10;
  Simulate(o);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "bout"))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order. The names have leading zeros, so sorting them as text
  // sorts them by tick: 1, 11 and 21, every tenth from the first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"000001.png", "000011.png", "000021.png"}));
  std::ifstream png(dir / "bout" / "000011.png", std::ios::binary);
  char signature[8] = {};
  png.read(signature, 8);
  EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n");
  fs::remove_all(dir);
}

TEST(SimInvariants, NameTheFieldOutOfRange) {
  GameState s{};
  // A zeroed state is not valid by itself, as Life 0 lies outside 1..31.
  for (int p = 0; p < 2; ++p) {
    s.Life[p] = 31;
    s.GuardRate[p] = 4;
  }
  EXPECT_EQ(CheckMatchState(s), "");
  const struct {
    void (*breakit)(GameState&);
    const char* message;
  } cases[] = {
      {[](GameState& g) { g.ActFrame[0] = 9; }, "ActFrame[0] = 9, outside 0..8"},
      {[](GameState& g) { g.Act[1] = 14; }, "Act[1] = 14, outside 0..13"},
      {[](GameState& g) { g.Life[1] = 0; }, "Life[1] = 0, outside 1..31"},
      {[](GameState& g) { g.Countdown = 14; }, "Countdown = 14, outside 0..13"},
      {[](GameState& g) { g.Over = 4; }, "Over = 4, outside 0..3"},
      {[](GameState& g) { g.Pose[0] = 30; }, "Pose[0] = 30, outside 0..29"},
      {[](GameState& g) { g.Wins[1] = -32768; }, "Wins[1] = -32768, outside 0..32767"},
      {[](GameState& g) { g.KeyAct[0] = 6; }, "KeyAct[0] = 6, not 0..5 or 11"},
  };
  for (const auto& c : cases) {
    GameState broken = s;
    c.breakit(broken);
    EXPECT_EQ(CheckMatchState(broken), c.message);
  }
}

TEST(SimKeyScript, ErrorsNameTheLine) {
  using namespace std::string_literals;
  // error is the start of the expected message. The text with the NUL needs the s suffix, as a
  // plain literal would end at the NUL when made into a string.
  const struct {
    std::string text;
    const char* error;  // empty: valid
  } cases[] = {
      {"# only a comment\n\n   \n", ""},
      // A NUL byte is no blank: the line is refused, not read as empty.
      {"\0"
       "1 down 100\n"s,
       "keys.txt:1:"},
      {std::string(run::kMaxKeyScriptBytes, '#'), ""},
      {std::string(run::kMaxKeyScriptBytes + 1, '#'), "keys.txt: key script is larger than 64 MiB"},
      {"1 down 100\r\n2 up 100\r\n", ""},
      {"1 down 100\n2 press 100\n", "keys.txt:2:"},
      {"0 down 100\n", "keys.txt:1:"},
      {"1 down\n", "keys.txt:1:"},
      {"1 down 100 7\n", "keys.txt:1:"},
      {"1 down 256\n", "keys.txt:1:"},
      {"x down 100\n", "keys.txt:1:"},
      {"\n\n-3 up 70\n", "keys.txt:3:"},
  };
  for (const auto& c : cases) {
    std::vector<KeyEvent> events;
    std::string error;
    const bool ok = ParseKeyScript(c.text, "keys.txt", &events, &error);
    EXPECT_EQ(ok, *c.error == '\0') << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  // Events come ordered by tick, keeping the file's order within a tick.
  std::vector<KeyEvent> events;
  std::string error;
  // Sorted by tick, 9 comes last, while the down and up at 3 keep their order; swapped, the key
  // would stay down.
  ASSERT_TRUE(ParseKeyScript("9 down 68\n3 down 100\n3 up 100\n", "k", &events, &error));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].tick, 3);
  EXPECT_TRUE(events[0].down);
  EXPECT_FALSE(events[1].down);
  EXPECT_EQ(events[2].code, 68);
}

TEST(SimEscape, KeepsPrintableUtf8AndEscapesEverythingElse) {
  // A backslash is doubled so that an escape cannot be confused with the same characters in the
  // text. In the last case only the bad bytes are escaped: the x between them is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"KNLumdra.bmp", "KNLumdra.bmp"},
      {"\xef\xbd\xbd\xef\xbe\x80\xef\xbd\xb0 \xe7\xb5\x82",
       "\xef\xbd\xbd\xef\xbe\x80\xef\xbd\xb0 \xe7\xb5\x82"},
      {"\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae"},  // a four-byte character
      {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\xff\xfe", "\\xff\\xfe"},                    // never UTF-8
      {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong slash
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xc2\x85", "\\xc2\\x85"},                    // a C1 control character
      {"cut \xe7\xb5", "cut \\xe7\\xb5"},            // a sequence cut short
      {"\xe7x\xb5", "\\xe7x\\xb5"},
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(Escaped(bytes), shown) << shown;
}

// The simulator and the relay split their options here: only a long option,
// at its first "=", and an empty value joined is still a value.
TEST(SimArgument, SplitsALongOptionAtItsFirstEquals) {
  // --port and --bind= both have an empty value; has_value alone tells such words apart.
  struct Case {
    const char* word;
    const char* name;
    const char* value;
    bool has_value;
  };
  const Case cases[] = {
      {"--port=7771", "--port", "7771", true},
      {"--port", "--port", "", false},
      {"--bind=", "--bind", "", true},
      {"--keys=a=b.txt", "--keys", "a=b.txt", true},
      {"-p=1", "-p=1", "", false},
      {"seed=3", "seed=3", "", false},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    const run::Argument a = run::SplitArgument(c.word);
    EXPECT_EQ(a.name, c.name) << c.word;
    EXPECT_EQ(a.value, c.value) << c.word;
    EXPECT_EQ(a.has_value, c.has_value) << c.word;
  }
}

// ---------------------------------------------------------------------------
// The program itself.

struct CliResult {
  // -1 when the program did not exit by itself, for example when a signal ended it.
  int status;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& file) {
  // A file that cannot be opened reads as empty text, without an error.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

CliResult RunCli(const std::string& args) {
  const fs::path base = fs::temp_directory_path() / ("knl_sim_cli_" + std::to_string(getpid()));
  // args goes through the shell as it stands, so a caller does its own quoting and can have printf
  // make raw bytes. Input comes from /dev/null, so the program cannot wait for a terminal.
  const std::string command = std::string(KNL_BUILD_DIR) + "/karstenelumdra-sim " + args + " >" +
                              base.string() + ".out 2>" + base.string() + ".err </dev/null";
  // system gives a wait status, not the exit code; the macros take the code out of it.
  const int raw = std::system(command.c_str());
  CliResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(base.string() + ".out"),
              ReadFile(base.string() + ".err")};
  fs::remove(base.string() + ".out");
  fs::remove(base.string() + ".err");
  return r;
}

TEST(SimCli, BadInputExitsTwoWithOneLine) {
  const KeyFile bad_keys("1 down 100\n2 sideways 100\n");
  const KeyFile control_keys("3 down\x1b[1A\xff\n");
  const std::string sheet = " --sheet " + TestSheet();
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--bogus", "unknown argument \"--bogus\""},
      {"--seed", "--seed needs a value"},
      {"--seed -1", "--seed wants"},
      {"--p1 ryu", "--p1 wants kotethu, myu or zan"},
      {"--cpu=all", "--cpu wants none, 1p, 2p or watch"},
      {"--matches 0", "--matches wants"},
      {"--ticks 12x", "--ticks wants"},
      {"--trace --quiet", "--trace and --quiet exclude each other"},
      {"--mash 1 --keys k.txt", "--keys and --mash exclude each other"},
      {"--frames-every 2", "--frames-every needs --frames"},
      {"--desync-at 30", "--desync-at needs --host or --join"},
      {"--join 127.0.0.1:7770 --desync-at soon", "--desync-at wants a fight tick"},
      {"--host 70000", "--host wants PORT or ADDRESS:PORT, not \"70000\""},
      {"--join gamebox:0", "--join wants HOST or HOST:PORT, not \"gamebox:0\""},
      {"--sound-trace", "--sound-trace needs --trace"},
      {"--wav", "--wav needs a value"},
      {"--sheet /nonexistent/KNLumdra.bmp", "/nonexistent/KNLumdra.bmp"},
      {"--sheet " + std::string(KNL_SOURCE_DIR) + "/CMakeLists.txt", "CMakeLists.txt"},
      {"--keys /nonexistent/keys.txt" + sheet, "/nonexistent/keys.txt: key script cannot be read"},
      {"--keys " + bad_keys.Name() + sheet, bad_keys.Name() + ":2: expected"},
      // A file of any kind is read only so far.
      {"--keys /dev/zero" + sheet, "/dev/zero: key script is larger than 64 MiB"},
      // What the line echoes is escaped: control bytes and bytes that are no UTF-8.
      {"--p1 \"$(printf 'ry\\033[2Ju')\"", "not \"ry\\x1b[2Ju\""},
      {"--sheet \"$(printf 'a\\nb\\377.bmp')\"", "a\\x0ab\\xff.bmp"},
      {"\"$(printf -- '--x\\r')\"", "unknown argument \"--x\\x0d\""},
      {"--keys " + control_keys.Name() + sheet, "not \"3 down\\x1b[1A\\xff\""},
      // Online play's faults, refused before any socket opens but the host's own.
      {"--host 0 --join 127.0.0.1", "--host and --join exclude each other"},
      {"--join 127.0.0.1 --host 0", "--host and --join exclude each other"},
      {"--host 0 --host 1", "--host is given twice"},
      {"--join ::1", "--join: \"::1\" is an IPv6 address; online play runs over IPv4 only"},
      {"--join [::1]:7770", "is an IPv6 address"},
      {"--host 192.0.2.7:7771 --quiet" + sheet, "the address 192.0.2.7 is not on this machine"},
      // Rooms: a code of the alphabet, a relay, one way of meeting at a time.
      {"--join-room K7QD-M2X0 --relay r.example", "--join-room wants a room's code"},
      {"--create-room --relay r.example:0", "--relay wants HOST or HOST:PORT"},
      {"--relay r.example", "--relay needs --create-room or --join-room"},
      {"--create-room --relay r.example --join 1.2.3.4", "exclude each other"},
      {"--create-room --join-room K7QD-M2XA --relay r.example", "exclude each other"},
  };
  for (const auto& c : cases) {
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err.find("karstenelumdra-sim: "), 0u) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    // Exactly one newline: an echoed argument such as a\nb must have its newline escaped, or the
    // message would take two lines.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
  }
}

TEST(SimCli, VersionIsTheProjectsVersion) {
  const std::string cmake = ReadFile(fs::path(KNL_SOURCE_DIR) / "CMakeLists.txt");
  // What follows "VERSION " in the project() line.
  const auto project = cmake.find("project(");
  // Searching from project( passes over an earlier VERSION, such as the one in
  // cmake_minimum_required.
  const auto at = cmake.find("VERSION ", project);
  ASSERT_NE(at, std::string::npos);
  // 8 is the length of "VERSION ". With that word at 100 and the number ending before 113, the
  // text runs from 108 for 113 - 100 - 8 = 5 characters.
  const std::string version = cmake.substr(at + 8, cmake.find_first_not_of("0123456789.", at + 8) - at - 8);
  ASSERT_FALSE(version.empty());
  const CliResult r = RunCli("--version");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "karstenelumdra-sim " + version + "\n");
}

// Started from a folder without the sheet, the simulator takes the one beside
// itself, and without that says both folders it looked in.
TEST(SimCli, FindsTheSheetBesideItselfOrSaysWhereItLooked) {
  const fs::path root = fs::temp_directory_path() / ("knl_sim_sheet_" + std::to_string(getpid()));
  const fs::path program_folder = root / "bin";
  const fs::path working = root / "work";
  fs::create_directories(program_folder);
  fs::create_directories(working);
  fs::copy_file(fs::path(KNL_BUILD_DIR) / "karstenelumdra-sim", program_folder / "karstenelumdra-sim");
  // cd acts in the shell that system starts, so the test's own working folder stays as it is.
  const std::string run = "cd " + working.string() + " && " +
                          (program_folder / "karstenelumdra-sim").string() +
                          " --cpu watch --quiet >/dev/null 2>" + (root / "err").string();

  EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 2);
  const std::string err = ReadFile(root / "err");
  EXPECT_NE(
      err.find("KNLumdra.bmp: no sprite sheet in " + working.string() + " nor in " + program_folder.string()),
      std::string::npos)
      << err;

  // The same command now succeeds, though the working folder still has no sheet.
  fs::copy_file(TestSheet(), program_folder / "KNLumdra.bmp");
  EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 0) << ReadFile(root / "err");
  fs::remove_all(root);
}

// The sound trace is the trace with each tick's sounds added, and nothing else changed.
TEST(SimCli, SoundTraceOnlyAddsEachTicksSounds) {
  const std::string args = "--seed 7 --cpu watch --matches 2 --trace --sheet " + TestSheet();
  const CliResult plain = RunCli(args);
  const CliResult heard = RunCli(args + " --sound-trace");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(heard.status, 0) << heard.err;
  std::istringstream a(plain.out), b(heard.out);
  std::string line_a, line_b;
  int ticks = 0, with_sound = 0;
  while (std::getline(a, line_a)) {
    ASSERT_TRUE(std::getline(b, line_b));
    const std::size_t at = line_b.find(",\"sound\":[");
    if (line_a.rfind("{\"tick\":", 0) != 0) {
      EXPECT_EQ(line_b, line_a) << "only tick lines carry sounds";
      continue;
    }
    ++ticks;
    ASSERT_NE(at, std::string::npos) << line_b;
    ASSERT_EQ(line_b.substr(line_b.size() - 2), "]}");
    // 11 is the length of the empty list's text, so this counts the ticks with at least one sound.
    with_sound += line_b.compare(at, 11, ",\"sound\":[]") != 0;
    // sound is the last field, so cutting there and closing the brace gives back the plain line:
    // {"tick":5,"sound":[]} becomes {"tick":5}.
    EXPECT_EQ(line_b.substr(0, at) + "}", line_a);
  }
  EXPECT_FALSE(std::getline(b, line_b));
  EXPECT_GT(ticks, 0);
  EXPECT_GE(with_sound, 10) << "two bouts: their banners alone make ten sounds";
}

TEST(SimCli, PlaysThreeWatchMatchesIntoAWellFormedTrace) {
  const CliResult r = RunCli("--seed 7 --cpu watch --matches 3 --trace --sheet " + TestSheet());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<Match> matches;
  // ReadTrace throws on a malformed line; matches is declared outside so that it outlives the
  // macro's block.
  ASSERT_NO_THROW(matches = ReadTrace(r.out));
  ASSERT_EQ(matches.size(), 3u);
  for (const Match& m : matches) EXPECT_TRUE(m.ended);
  EXPECT_EQ(r.out.back(), '\n');
}

TEST(SimCli, CheckInvariantsPassesALongMashedRun) {
  // The range checks run inside the program, so the exit status is what tells of a value out of
  // range; the error text then goes into the failure message.
  const CliResult r =
      RunCli("--check-invariants --quiet --mash 3 --matches 50 --ticks 5000 --sheet " + TestSheet());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("matches=", 0), 0u) << r.out;
}

}  // namespace
}  // namespace knl::sim
