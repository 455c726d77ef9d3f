#include "replay/replay_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "store/atomic_file.h"

namespace knl::replay {
namespace {

constexpr char kMagic[4] = {'K', 'N', 'L', 'R'};
constexpr std::size_t kPrefixBytes = 4 + 1 + 4;  // magic, version, length
constexpr std::size_t kSumBytes = 4;
constexpr std::size_t kMaxVersionText = 32;
constexpr std::uint32_t kMaxSelectTicks = 1000000;
constexpr std::uint32_t kMaxBout = 1000000000;
constexpr std::uint64_t kMaxFirstTick = 1000000000000ull;

// FNV-1a over the file's bytes: cheap, and any changed byte changes it.
std::uint32_t FileSum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

class Writer {
 public:
  void Byte(std::uint8_t b) { out_.push_back(b); }
  void Fixed(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Varint(std::uint64_t v) {
    while (v >= 0x80) {
      Byte(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    Byte(static_cast<std::uint8_t>(v));
  }
  void Signed(std::int64_t v) {
    Varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void Real(float f) {
    std::uint32_t word = 0;
    std::memcpy(&word, &f, sizeof word);
    Fixed(word, 4);
  }
  void Text(const std::string& s) {
    Varint(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t>& Bytes() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads fields from the checked part of the file; each read names its field
// when the bytes run out or the value is out of range.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size, std::string* error)
      : p_(data), end_(data + size), error_(error) {}

  bool Fixed(const char* field, int bytes, std::uint64_t* v) {
    if (end_ - p_ < bytes) return Short(field);
    *v = 0;
    for (int i = 0; i < bytes; ++i) *v |= static_cast<std::uint64_t>(*p_++) << (8 * i);
    return true;
  }
  bool Varint(const char* field, std::uint64_t low, std::uint64_t high, std::uint64_t* v) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      if (p_ == end_) return Short(field);
      const std::uint8_t b = *p_++;
      if (shift == 63 && b > 1) return Bad(field, "is too large a number");
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      // One way to write each number, so that a file reads back to the same bytes.
      if (b == 0 && shift > 0) return Bad(field, "is a number not written in its shortest form");
      if ((b & 0x80) == 0) break;
      if (shift == 63) return Bad(field, "is too large a number");
    }
    if (value < low || value > high) {
      return Bad(field, "is " + std::to_string(value) + ", not " + std::to_string(low) + ".." +
                            std::to_string(high));
    }
    *v = value;
    return true;
  }
  template <typename T>
  bool Number(const char* field, std::uint64_t low, std::uint64_t high, T* v) {
    std::uint64_t value = 0;
    if (!Varint(field, low, high, &value)) return false;
    *v = static_cast<T>(value);
    return true;
  }
  bool Signed(const char* field, std::int64_t* v) {
    std::uint64_t z = 0;
    if (!Varint(field, 0, UINT64_MAX, &z)) return false;
    *v = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
    return true;
  }
  // Printable ASCII, or with `utf8` any bytes but control characters.
  bool Text(const char* field, std::size_t max, std::string* s, bool utf8 = false) {
    std::size_t size = 0;
    if (!Number(field, 0, max, &size)) return false;
    if (static_cast<std::size_t>(end_ - p_) < size) return Short(field);
    for (std::size_t i = 0; i < size; ++i) {
      if (p_[i] < 0x20 || p_[i] == 0x7F || (p_[i] > 0x7F && !utf8)) {
        return Bad(field, "holds a character that is not printable");
      }
    }
    s->assign(reinterpret_cast<const char*>(p_), size);
    p_ += size;
    return true;
  }
  bool Real(const char* field, float* v) {
    std::uint64_t bits = 0;
    if (!Fixed(field, 4, &bits)) return false;
    const auto word = static_cast<std::uint32_t>(bits);
    float f = 0;
    std::memcpy(&f, &word, sizeof f);
    if (!(f >= -100000.0f && f <= 100000.0f)) return Bad(field, "is not a number of the screen");
    *v = f;
    return true;
  }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
  bool Bad(const std::string& field, const std::string& why) {
    *error_ = "the replay's " + field + " " + why;
    return false;
  }

 private:
  bool Short(const char* field) { return Bad(field, "is cut short"); }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::string* error_;
};

bool CheckPrefix(const std::uint8_t* data, std::size_t size, std::string* error) {
  if (size > kMaxFileBytes) {
    *error = "not a replay: larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return false;
  }
  if (size == 0) {
    *error = "the replay file is empty";
    return false;
  }
  const std::size_t magic = std::min(size, sizeof kMagic);
  if (std::memcmp(data, kMagic, magic) != 0) {
    *error = "not a replay file (it does not start with \"KNLR\")";
    return false;
  }
  if (size < kPrefixBytes) {
    *error = "the replay is truncated: " + std::to_string(size) + " bytes, not even its header";
    return false;
  }
  if (data[4] != kFormatVersion) {
    *error = "the replay has format version " + std::to_string(data[4]) + "; this game reads version " +
             std::to_string(kFormatVersion);
    return false;
  }
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(data[5 + i]) << (8 * i);
  if (length > kMaxFileBytes) {
    *error = "the replay is damaged: its length field says " + std::to_string(length) + " bytes";
    return false;
  }
  if (size < length) {
    *error =
        "the replay is truncated: " + std::to_string(size) + " of its " + std::to_string(length) + " bytes";
    return false;
  }
  if (size > length || length < kPrefixBytes + kSumBytes) {
    *error = "the replay is damaged: its length field says " + std::to_string(length) +
             " bytes, the file has " + std::to_string(size);
    return false;
  }
  std::uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum |= static_cast<std::uint32_t>(data[size - 4 + i]) << (8 * i);
  if (sum != FileSum(data, size - kSumBytes)) {
    *error = "the replay is damaged: its checksum does not match its bytes";
    return false;
  }
  return true;
}

bool ReadHeader(Reader& in, Replay* r) {
  if (!in.Text("game version", kMaxVersionText, &r->game_version) || !in.Number("Player 1", 0, 2, &r->p1) ||
      !in.Number("Player 2", 0, 2, &r->p2) || !in.Number("computer setting", 0, 3, &r->cpu) ||
      !in.Fixed("seed", 8, &r->seed) || !in.Number("selection ticks", 0, kMaxSelectTicks, &r->select_ticks) ||
      !in.Number("bout number", 1, kMaxBout, &r->bout) ||
      !in.Number("first tick", 1, kMaxFirstTick, &r->first_tick) ||
      !in.Fixed("random generator", 8, &r->random_state)) {
    return false;
  }
  for (Int& v : r->start.v) {
    std::int64_t value = 0;
    if (!in.Signed("game state", &value)) return false;
    if (value < -32768 || value > 32767) return in.Bad("game state", "holds a value beyond 16 bits");
    v = static_cast<Int>(value);
  }
  // The variables must be ones the game can have, and agree with the header.
  auto s = std::make_unique<GameState>();
  std::string why;
  if (!net::ApplyVars(r->start, s.get(), &why)) return in.Bad("game state", "is impossible: " + why);
  if (s->Chara[0] != r->p1 || s->Chara[1] != r->p2 || s->Cpu[0] + 2 * s->Cpu[1] != r->cpu) {
    return in.Bad("game state", "disagrees with its fighters or computer setting");
  }
  Pen& pen = r->pen;
  return in.Number("pen", 0, 0xFFFFFF, &pen.fore) && in.Number("pen", 0, 0xFFFFFF, &pen.fill) &&
         in.Number("pen", 0, 0xFFFFFF, &pen.back) && in.Number("pen", 0, 1, &pen.fill_mode) &&
         in.Real("pen", &pen.x) && in.Real("pen", &pen.y) && in.Real("pen", &pen.font_size) &&
         in.Text("pen's font", kMaxVersionText, &pen.font_name, true) &&
         in.Fixed("stage checksum", 8, &r->stage_sum) && in.Fixed("sheet checksum", 8, &r->sheet_sum);
}

bool ReadEvents(Reader& in, Replay* r) {
  if (!in.Number("length in ticks", 1, kMaxTicks, &r->ticks)) return false;
  std::uint32_t count = 0;
  if (!in.Number("event count", 0, kMaxEvents, &count)) return false;
  // An event takes two bytes at least: no count beyond what the file can hold.
  if (count > in.Left() / 2) {
    return in.Bad("event count", "is " + std::to_string(count) + ", more than its " +
                                     std::to_string(in.Left()) + " remaining bytes can hold");
  }
  r->events.clear();
  r->events.reserve(count);
  std::uint64_t tick = 0;
  int in_tick = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t step = 0;
    std::uint64_t code = 0;
    if (!in.Varint("events", 0, std::uint64_t{kMaxTicks} << 1 | 1, &step) ||
        !in.Varint("events", 0, 255, &code)) {
      return false;
    }
    in_tick = (step >> 1) == 0 ? in_tick + 1 : 1;
    tick += step >> 1;
    if (tick < 1 || tick > r->ticks) {
      return in.Bad("events", "put event " + std::to_string(i + 1) + " at tick " + std::to_string(tick) +
                                  ", outside the bout's ticks 1.." + std::to_string(r->ticks));
    }
    if (in_tick > kMaxEventsPerTick) {
      return in.Bad("events", "hold more than " + std::to_string(kMaxEventsPerTick) + " events at tick " +
                                  std::to_string(tick));
    }
    r->events.push_back(
        Event{static_cast<std::uint32_t>(tick), (step & 1) != 0, static_cast<std::uint8_t>(code)});
  }
  return in.Fixed("final checksum", 8, &r->final_sum);
}

}  // namespace

std::vector<std::uint8_t> Encode(const Replay& r) {
  Writer w;
  for (char c : kMagic) w.Byte(static_cast<std::uint8_t>(c));
  w.Byte(kFormatVersion);
  w.Fixed(0, 4);  // the length, once known
  w.Text(r.game_version);
  w.Varint(static_cast<std::uint64_t>(r.p1));
  w.Varint(static_cast<std::uint64_t>(r.p2));
  w.Varint(static_cast<std::uint64_t>(r.cpu));
  w.Fixed(r.seed, 8);
  w.Varint(r.select_ticks);
  w.Varint(r.bout);
  w.Varint(r.first_tick);
  w.Fixed(r.random_state, 8);
  for (Int v : r.start.v) w.Signed(v);
  w.Varint(r.pen.fore);
  w.Varint(r.pen.fill);
  w.Varint(r.pen.back);
  w.Varint(static_cast<std::uint64_t>(r.pen.fill_mode));
  w.Real(r.pen.x);
  w.Real(r.pen.y);
  w.Real(r.pen.font_size);
  w.Text(r.pen.font_name);
  w.Fixed(r.stage_sum, 8);
  w.Fixed(r.sheet_sum, 8);
  w.Varint(r.ticks);
  w.Varint(r.events.size());
  std::uint32_t tick = 0;
  for (const Event& e : r.events) {
    w.Varint(static_cast<std::uint64_t>(e.tick - tick) << 1 | (e.down ? 1 : 0));
    w.Varint(e.code);
    tick = e.tick;
  }
  w.Fixed(r.final_sum, 8);
  std::vector<std::uint8_t>& bytes = w.Bytes();
  const auto length = static_cast<std::uint32_t>(bytes.size() + kSumBytes);
  for (int i = 0; i < 4; ++i) bytes[5 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  w.Fixed(FileSum(bytes.data(), bytes.size()), 4);
  return std::move(bytes);
}

bool Decode(const std::uint8_t* data, std::size_t size, Replay* replay, std::string* error) {
  if (!CheckPrefix(data, size, error)) return false;
  Reader in(data + kPrefixBytes, size - kPrefixBytes - kSumBytes, error);
  Replay r;
  if (!ReadHeader(in, &r) || !ReadEvents(in, &r)) return false;
  if (in.Left() != 0) return in.Bad("end", "is followed by " + std::to_string(in.Left()) + " unknown bytes");
  *replay = std::move(r);
  return true;
}

std::string Shown(const std::string& file) {
  std::string shown = file;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

bool LoadReplay(const std::string& file, Replay* replay, std::string* error) {
  std::vector<std::uint8_t> bytes;
  switch (store::ReadFileBounded(file, kMaxFileBytes, &bytes, error)) {
    case store::ReadResult::Read:
      break;
    case store::ReadResult::Missing:
      *error = Shown(file) + ": no such replay file";
      return false;
    case store::ReadResult::TooLarge:
      *error = Shown(file) + ": not a replay: larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
      return false;
    case store::ReadResult::Failed:
      *error = Shown(*error);
      return false;
  }
  if (Decode(bytes.data(), bytes.size(), replay, error)) return true;
  *error = Shown(file) + ": " + *error;
  return false;
}

bool SaveReplay(const std::string& file, const Replay& replay, std::string* error) {
  if (store::WriteFileAtomically(file, Encode(replay), error)) return true;
  *error = Shown(*error);
  return false;
}

}  // namespace knl::replay
