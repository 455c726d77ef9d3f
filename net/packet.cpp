#include "net/packet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/version.h"

namespace knl::net {
namespace {

class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v) { Bytes(v, 2); }
  void U32(std::uint32_t v) { Bytes(v, 4); }
  void U64(std::uint64_t v) { Bytes(v, 8); }
  void I16(Int v) { U16(static_cast<std::uint16_t>(v)); }
  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  void Bytes(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> out_;
};

// Every read checks what is left; once a read fails, all later ones fail too.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
  bool U8(std::uint8_t* v) { return Bytes(v, 1); }
  bool U16(std::uint16_t* v) { return Bytes(v, 2); }
  bool U32(std::uint32_t* v) { return Bytes(v, 4); }
  bool U64(std::uint64_t* v) { return Bytes(v, 8); }
  bool I16(Int* v) {
    std::uint16_t u = 0;
    if (!U16(&u)) return false;
    *v = static_cast<Int>(u);
    return true;
  }
  bool AtEnd() const { return ok_ && left_ == 0; }
  bool Ok() const { return ok_; }

 private:
  template <typename T>
  bool Bytes(T* v, std::size_t n) {
    if (!ok_ || left_ < n) return ok_ = false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(p_[i]) << (8 * i);
    *v = static_cast<T>(value);
    p_ += n;
    left_ -= n;
    return true;
  }
  const std::uint8_t* p_;
  std::size_t left_;
  bool ok_ = true;
};

std::uint32_t FloatBits(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

void WritePen(Writer& w, const ScreenPen& pen) {
  w.U32(pen.fore);
  w.U32(pen.fill);
  w.U32(pen.back);
  w.U8(static_cast<std::uint8_t>(pen.fill_mode));
  for (float f : {pen.x, pen.y, pen.font_size}) w.U32(FloatBits(f));
  const std::size_t n = std::min(pen.font_name.size(), kMaxFontName);
  w.U8(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) w.U8(static_cast<std::uint8_t>(pen.font_name[i]));
}

bool ReadPen(Reader& r, ScreenPen* pen) {
  std::uint8_t mode = 0;
  std::uint32_t bits[3] = {};
  std::uint8_t n = 0;
  if (!(r.U32(&pen->fore) && r.U32(&pen->fill) && r.U32(&pen->back) && r.U8(&mode) && r.U32(&bits[0]) &&
        r.U32(&bits[1]) && r.U32(&bits[2]) && r.U8(&n)))
    return false;
  pen->fill_mode = mode;
  float* fields[3] = {&pen->x, &pen->y, &pen->font_size};
  for (int i = 0; i < 3; ++i) std::memcpy(fields[i], &bits[i], sizeof(float));
  pen->font_name.clear();
  for (std::uint8_t i = 0; i < n; ++i) {
    std::uint8_t c = 0;
    if (!r.U8(&c)) return false;
    pen->font_name.push_back(static_cast<char>(c));
  }
  return true;
}

// A pen the screen could hold: colours of 24 bits, a known fill style, a
// point and a size that are numbers of the screen's order.
const char* PenFault(const ScreenPen& pen) {
  if (pen.fore > 0xFFFFFF || pen.fill > 0xFFFFFF || pen.back > 0xFFFFFF) return "a pen colour above 24 bits";
  if (pen.fill_mode > 1) return "an unknown fill style";
  for (float f : {pen.x, pen.y, pen.font_size}) {
    if (!(std::isfinite(f) && std::fabs(f) <= 100000.0f)) return "a pen off the screen";
  }
  return pen.font_name.size() > kMaxFontName ? "a font name too long" : "";
}

void WriteVars(Writer& w, const StateVars& vars) {
  for (Int v : vars.v) w.I16(v);
}

bool ReadVars(Reader& r, StateVars* vars) {
  for (Int& v : vars->v) {
    if (!r.I16(&v)) return false;
  }
  return true;
}

// A key event in one byte: the code in the low seven bits, down in the top bit.
void WriteTick(Writer& w, const TickInput& in) {
  w.U8(in.count);
  for (int i = 0; i < in.count; ++i)
    w.U8(static_cast<std::uint8_t>(in.keys[i].code | (in.keys[i].down ? 0x80 : 0)));
}

bool ReadTick(Reader& r, int player, TickInput* in, std::string* error) {
  std::uint8_t count = 0;
  if (!r.U8(&count)) return false;
  if (count > kMaxKeysPerTick) {
    *error = "a tick with " + std::to_string(count) + " key events";
    return false;
  }
  *in = TickInput{};
  for (int i = 0; i < count; ++i) {
    std::uint8_t byte = 0;
    if (!r.U8(&byte)) return false;
    const int code = byte & 0x7F;
    if (!IsPlayerKey(code, player)) {
      *error =
          "key code " + std::to_string(code) + " is not one of Player " + std::to_string(player + 1) + "'s";
      return false;
    }
    in->Add(code, (byte & 0x80) != 0);
  }
  return true;
}

void WriteVersion(Writer& w, const Version& v) {
  for (std::uint8_t n : v.number) w.U8(n);
}

bool ReadVersion(Reader& r, Version* v) {
  return r.U8(&v->number[0]) && r.U8(&v->number[1]) && r.U8(&v->number[2]);
}

bool ReadBody(Reader& r, int sender_player, Message* m, std::string* error) {
  switch (m->kind) {
    case Kind::Hello:
      return r.U8(&m->hello.chara) && ReadVersion(r, &m->hello.version);
    case Kind::Welcome:
      return r.U64(&m->welcome.seed) && r.U8(&m->welcome.cpu) && r.U8(&m->welcome.chara) &&
             r.U64(&m->welcome.tick_limit) && r.U64(&m->welcome.back_sum) &&
             ReadVersion(r, &m->welcome.version);
    case Kind::Choice:
      return r.U8(&m->choice.chara) && r.U8(&m->choice.cpu);
    case Kind::Start:
      return r.U32(&m->start.bout) && r.U32(&m->start.first_tick) && r.U32(&m->start.select_ticks) &&
             r.U64(&m->start.random_state) && ReadVars(r, &m->start.vars) && ReadPen(r, &m->start.pen);
    case Kind::Inputs: {
      Inputs& in = m->inputs;
      if (!(r.U32(&in.now_tick) && r.U32(&in.ack) && r.U32(&in.stamp) && r.U32(&in.echo) && r.U16(&in.held) &&
            r.U32(&in.first) && r.U8(&in.count)))
        return false;
      if (in.count > kMaxTicksPerPacket) {
        *error = std::to_string(in.count) + " ticks in one message";
        return false;
      }
      for (int i = 0; i < in.count; ++i) {
        if (!ReadTick(r, sender_player, &in.ticks[i], error)) return false;
      }
      return r.U32(&in.sum_tick) && r.U64(&in.sum);
    }
    case Kind::Desync:
      return r.U32(&m->desync.tick) && r.U64(&m->desync.sum) && ReadVars(r, &m->desync.vars);
    case Kind::Done:
      return r.U32(&m->done.last_tick);
  }
  return false;
}

// Values every message of its kind must keep, beyond its length.
std::string CheckFields(const Message& m) {
  switch (m.kind) {
    case Kind::Hello:
      return m.hello.chara > 2 ? "a fighter number above 2" : "";
    case Kind::Welcome:
      if (m.welcome.cpu > 3) return "a computer setting above 3";
      return m.welcome.chara > 2 ? "a fighter number above 2" : "";
    case Kind::Choice:
      if (m.choice.cpu > 3) return "a computer setting above 3";
      return m.choice.chara > 2 ? "a fighter number above 2" : "";
    case Kind::Start:
      return m.start.first_tick == 0 || m.start.bout == 0 ? "a bout or tick numbered 0"
                                                          : PenFault(m.start.pen);
    case Kind::Inputs: {
      const Inputs& in = m.inputs;
      if (in.count > 0 && in.first == 0) return "input for tick 0";
      if (in.count > 0 && in.first > UINT32_MAX - in.count) return "input ticks beyond the last";
      return "";
    }
    case Kind::Desync:
      return m.desync.tick == 0 ? "a desync at tick 0" : "";
    case Kind::Done:
      return "";
  }
  return "an unknown kind";
}

}  // namespace

Version ThisVersion() {
  return Version{{kVersionMajor, kVersionMinor, kVersionPatch}};
}

std::string VersionText(const Version& v) {
  return std::to_string(v.number[0]) + "." + std::to_string(v.number[1]) + "." + std::to_string(v.number[2]);
}

std::vector<std::uint8_t> Encode(const Message& m) {
  Writer w;
  w.U8(kMagic);
  w.U8(kProtocolVersion);
  w.U8(static_cast<std::uint8_t>(m.kind));
  switch (m.kind) {
    case Kind::Hello:
      w.U8(m.hello.chara);
      WriteVersion(w, m.hello.version);
      break;
    case Kind::Welcome:
      w.U64(m.welcome.seed);
      w.U8(m.welcome.cpu);
      w.U8(m.welcome.chara);
      w.U64(m.welcome.tick_limit);
      w.U64(m.welcome.back_sum);
      WriteVersion(w, m.welcome.version);
      break;
    case Kind::Choice:
      w.U8(m.choice.chara);
      w.U8(m.choice.cpu);
      break;
    case Kind::Start:
      w.U32(m.start.bout);
      w.U32(m.start.first_tick);
      w.U32(m.start.select_ticks);
      w.U64(m.start.random_state);
      WriteVars(w, m.start.vars);
      WritePen(w, m.start.pen);
      break;
    case Kind::Inputs: {
      const Inputs& in = m.inputs;
      w.U32(in.now_tick);
      w.U32(in.ack);
      w.U32(in.stamp);
      w.U32(in.echo);
      w.U16(in.held);
      w.U32(in.first);
      w.U8(in.count);
      for (int i = 0; i < in.count; ++i) WriteTick(w, in.ticks[i]);
      w.U32(in.sum_tick);
      w.U64(in.sum);
      break;
    }
    case Kind::Desync:
      w.U32(m.desync.tick);
      w.U64(m.desync.sum);
      WriteVars(w, m.desync.vars);
      break;
    case Kind::Done:
      w.U32(m.done.last_tick);
      break;
  }
  return w.Take();
}

bool Decode(const std::uint8_t* data, std::size_t size, int sender_player, Message* m, std::string* error) {
  Reader r(data, size);
  std::uint8_t magic = 0, version = 0, kind = 0;
  if (!(r.U8(&magic) && r.U8(&version) && r.U8(&kind))) {
    *error = "a message of " + std::to_string(size) + " bytes is too short";
    return false;
  }
  if (magic != kMagic) {
    *error = "not a KARSTEneLUMDRA message";
    return false;
  }
  if (version != kProtocolVersion) {
    *error = "protocol version " + std::to_string(version) + ", this game speaks " +
             std::to_string(kProtocolVersion);
    return false;
  }
  if (kind < 1 || kind > 7) {
    *error = "unknown message kind " + std::to_string(kind);
    return false;
  }
  Message decoded;
  decoded.kind = static_cast<Kind>(kind);
  std::string reason;
  if (!ReadBody(r, sender_player, &decoded, &reason) || !r.AtEnd()) {
    *error = reason.empty() ? (r.Ok() ? "bytes after the end of the message" : "the message is cut short")
                            : reason;
    return false;
  }
  if (const std::string bad = CheckFields(decoded); !bad.empty()) {
    *error = bad;
    return false;
  }
  *m = decoded;
  return true;
}

}  // namespace knl::net
