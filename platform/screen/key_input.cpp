#include "platform/screen/key_input.h"

#include <array>
#include <utility>

#include "platform/cp437_unicode.h"

namespace morv {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Scan codes of the printable ASCII characters on a US keyboard.
constexpr std::uint8_t ScanOfPrintable(std::uint8_t ch) {
  constexpr std::string_view rowDigits = "1234567890-=";      // 02h..0Dh
  constexpr std::string_view rowDigitsShift = "!@#$%^&*()_+";
  constexpr std::string_view rowQ = "qwertyuiop[]";           // 10h..1Bh
  constexpr std::string_view rowQShift = "QWERTYUIOP{}";
  constexpr std::string_view rowA = "asdfghjkl;'`";           // 1Eh..29h
  constexpr std::string_view rowAShift = "ASDFGHJKL:\"~";
  constexpr std::string_view rowZ = "zxcvbnm,./";             // 2Ch..35h
  constexpr std::string_view rowZShift = "ZXCVBNM<>?";
  const char c = static_cast<char>(ch);
  if (c == ' ') return 0x39;
  if (c == '\\' || c == '|') return 0x2B;
  auto find = [c](std::string_view a, std::string_view b, std::uint8_t first) -> std::uint8_t {
    auto i = a.find(c);
    if (i == std::string_view::npos) i = b.find(c);
    return i == std::string_view::npos ? 0 : static_cast<std::uint8_t>(first + i);
  };
  if (auto s = find(rowDigits, rowDigitsShift, 0x02)) return s;
  if (auto s = find(rowQ, rowQShift, 0x10)) return s;
  if (auto s = find(rowA, rowAShift, 0x1E)) return s;
  if (auto s = find(rowZ, rowZShift, 0x2C)) return s;
  return 0;
}

constexpr std::uint16_t Word(std::uint8_t scan, std::uint8_t ch = 0) {
  return static_cast<std::uint16_t>(scan << 8 | ch);
}

// Extended keys and their words without modifier, with Shift, Ctrl and Alt.
enum class Ext { None, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Centre, F1 };

struct ExtWords {
  std::uint16_t plain, shift, ctrl, alt;
};

ExtWords WordsOf(Ext key, int fn) {
  switch (key) {
    case Ext::Up: return {0x4800, 0x4800, 0x8D00, 0x9800};
    case Ext::Down: return {0x5000, 0x5000, 0x9100, 0xA000};
    case Ext::Left: return {0x4B00, 0x4B00, 0x7300, 0x9B00};
    case Ext::Right: return {0x4D00, 0x4D00, 0x7400, 0x9D00};
    case Ext::Home: return {0x4700, 0x4700, 0x7700, 0x9700};
    case Ext::End: return {0x4F00, 0x4F00, 0x7500, 0x9F00};
    case Ext::PgUp: return {0x4900, 0x4900, 0x8400, 0x9900};
    case Ext::PgDn: return {0x5100, 0x5100, 0x7600, 0xA100};
    case Ext::Ins: return {0x5200, 0x5200, 0x9200, 0xA200};
    case Ext::Del: return {0x5300, 0x5300, 0x9300, 0xA300};
    case Ext::Centre: return {0x4C00, 0x4C00, 0x8F00, 0};
    case Ext::F1:
      if (fn >= 1 && fn <= 10) {
        const auto i = static_cast<std::uint8_t>(fn - 1);
        return {Word(0x3B + i), Word(0x54 + i), Word(0x5E + i), Word(0x68 + i)};
      }
      if (fn == 11) return {0x8500, 0x8700, 0x8900, 0x8B00};
      if (fn == 12) return {0x8600, 0x8800, 0x8A00, 0x8C00};
      return {0, 0, 0, 0};
    case Ext::None: break;
  }
  return {0, 0, 0, 0};
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
std::uint16_t WithModifier(Ext key, int fn, int modifier) {
  const ExtWords w = WordsOf(key, fn);
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 4) return w.ctrl;
  if (bits & (2 | 8)) return w.alt;
  if (bits & 1) return w.shift;
  return w.plain;
}

// The key of a "CSI n ~" sequence (n = first parameter); fn gets the F-key.
Ext TildeKey(int n, int& fn) {
  switch (n) {
    case 1: case 7: return Ext::Home;
    case 2: return Ext::Ins;
    case 3: return Ext::Del;
    case 4: case 8: return Ext::End;
    case 5: return Ext::PgUp;
    case 6: return Ext::PgDn;
    default: break;
  }
  constexpr std::array<std::pair<int, int>, 12> fkeys = {{{11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5},
                                                          {17, 6}, {18, 7}, {19, 8}, {20, 9}, {21, 10},
                                                          {23, 11}, {24, 12}}};
  for (auto [code, f] : fkeys) {
    if (code == n) {
      fn = f;
      return Ext::F1;
    }
  }
  return Ext::None;
}

// The key of a final letter that CSI and SS3 share (arrows, Home, End, F1-F4).
Ext LetterKey(char final, int& fn) {
  switch (final) {
    case 'A': return Ext::Up;
    case 'B': return Ext::Down;
    case 'C': return Ext::Right;
    case 'D': return Ext::Left;
    case 'H': return Ext::Home;
    case 'F': return Ext::End;
    case 'E': return Ext::Centre;
    case 'P': case 'Q': case 'R': case 'S':
      fn = final - 'P' + 1;
      return Ext::F1;
    default: return Ext::None;
  }
}

// The keypad in application mode: SS3 followed by these letters.
std::uint16_t KeypadWord(char c) {
  switch (c) {
    case 'j': return 0x372A;  // *
    case 'k': return 0x4E2B;  // +
    case 'l': return 0x332C;  // ,
    case 'm': return 0x4A2D;  // -
    case 'n': return 0x532E;  // .
    case 'o': return 0x352F;  // /
    case 'p': return 0x5230;
    case 'q': return 0x4F31;
    case 'r': return 0x5032;
    case 's': return 0x5133;
    case 't': return 0x4B34;
    case 'u': return 0x4C35;
    case 'v': return 0x4D36;
    case 'w': return 0x4737;
    case 'x': return 0x4838;
    case 'y': return 0x4939;
    case 'M': return kKeyWordEnter;
    case 'X': return 0x0D3D;  // =
    default: return 0;
  }
}

struct Params {
  std::array<int, 4> v{};
  int count = 0;
  bool otherBytes = false;  // private markers or intermediates
  int At(int i, int def) const { return i < count && v[i] > 0 ? v[i] : def; }
};

Params ParseParams(std::string_view body) {
  Params p;
  int cur = 0;
  bool any = false;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      cur = cur < 10000 ? cur * 10 + (c - '0') : cur;
      any = true;
    } else if (c == ';') {
      if (p.count < 4) p.v[p.count] = cur;
      ++p.count;
      cur = 0;
      any = true;
    } else {
      p.otherBytes = true;
    }
  }
  if (any) {
    if (p.count < 4) p.v[p.count] = cur;
    ++p.count;
  }
  return p;
}

// A character key with xterm's modifier parameter, as terminals report it
// when they encode modified keys in full ("CSI 27 ; m ; code ~" of xterm's
// modifyOtherKeys, "CSI code ; m u" of fixterms and kitty): the key word that
// key gives when typed plainly, with Ctrl or with Alt.
std::uint16_t ModifiedCharacterWord(int code, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (code >= 0x80) {
    std::uint8_t ch = 0;
    return bits == 0 && UnicodeToCp437(static_cast<char32_t>(code), ch) && ch >= 0x80 ? ch : 0;
  }
  if (code <= 0) return 0;
  auto ch = static_cast<std::uint8_t>(code);
  if (ch == kEsc) return kKeyWordEsc;
  if ((bits & 1) && ch == 0x09) return kKeyWordShiftTab;
  if ((bits & 1) && ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
  if (bits & (2 | 8)) return AltKeyWordOf(ch);
  if ((bits & 4) && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '@' && ch <= '_'))) {
    return KeyWordOfAscii(static_cast<std::uint8_t>(ch & 0x1F));
  }
  return KeyWordOfAscii(ch);
}

// The button code of a mouse report: a wheel notch, whatever modifiers
// were held (Shift 4, Meta 8, Ctrl 16), or nothing.
std::uint16_t WheelWord(int button) {
  switch (button & ~0x1C) {
    case 64: return kKeyWordWheelUp;
    case 65: return kKeyWordWheelDown;
    default: return 0;
  }
}

// xterm's SGR mouse report "ESC [ < button ; column ; row M" (m: a release).
std::uint16_t SgrMouseWord(std::string_view body, char final) {
  const Params p = ParseParams(body.substr(1));
  if (final != 'M' || p.otherBytes || p.count != 3) return 0;
  return WheelWord(p.v[0]);
}

// A CSI sequence "ESC [ body final".
std::uint16_t CsiWord(std::string_view body, char final) {
  if (!body.empty() && body[0] == '<') return SgrMouseWord(body, final);
  if (final == 'Z' && body.empty()) return kKeyWordShiftTab;
  // st outside keypad mode: Delete and Insert.
  if (final == 'P' && body.empty()) return kKeyWordDel;
  if (final == 'h' && body == "4") return kKeyWordIns;
  const Params p = ParseParams(body);
  if (p.otherBytes) return 0;
  if (final == '~' && p.count == 3 && p.At(0, 0) == 27) return ModifiedCharacterWord(p.v[2], p.At(1, 1));
  if (final == 'u' && p.count >= 1 && p.count <= 2) return ModifiedCharacterWord(p.v[0], p.At(1, 1));
  int fn = 0;
  if (final == '~' || final == '^' || final == '@' || final == '$') {
    Ext key = TildeKey(p.At(0, 0), fn);
    int modifier = p.At(1, 1);
    if (final == '^') modifier = 5;      // rxvt: Ctrl
    else if (final == '@') modifier = 6;  // rxvt: Ctrl-Shift
    else if (final == '$') modifier = 2;  // rxvt: Shift
    return WithModifier(key, fn, modifier);
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: Shift-arrows
    constexpr std::array<Ext, 4> keys = {Ext::Up, Ext::Down, Ext::Right, Ext::Left};
    return WithModifier(keys[final - 'a'], 0, 2);
  }
  Ext key = LetterKey(final, fn);
  return WithModifier(key, fn, p.At(1, 1));
}

// An SS3 sequence "ESC O body final".
std::uint16_t Ss3Word(std::string_view body, char final) {
  const Params p = ParseParams(body);
  if (p.otherBytes) return 0;
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl-arrows
    constexpr std::array<Ext, 4> keys = {Ext::Up, Ext::Down, Ext::Right, Ext::Left};
    return WithModifier(keys[final - 'a'], 0, 5);
  }
  if (std::uint16_t w = KeypadWord(final); w != 0 && p.count == 0) return w;
  int fn = 0;
  Ext key = LetterKey(final, fn);
  // Old xterms put the modifier alone: ESC O 5 D.
  return WithModifier(key, fn, p.count == 1 ? p.At(0, 1) : p.At(1, 1));
}

}  // namespace

std::uint16_t KeyWordOfAscii(std::uint8_t ch) {
  switch (ch) {
    case 0x00: return 0x0300;
    case 0x08: case 0x7F: return kKeyWordBackspace;
    case 0x09: return kKeyWordTab;
    case 0x0D: return kKeyWordEnter;
    case kEsc: return 0;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: break;
  }
  if (ch < 0x20) return Word(ScanOfPrintable(static_cast<std::uint8_t>('a' + ch - 1)), ch);
  if (ch < 0x7F) return Word(ScanOfPrintable(ch), ch);
  return 0;
}

std::uint16_t AltKeyWordOf(std::uint8_t ch) {
  if (ch >= '1' && ch <= '9') return Word(static_cast<std::uint8_t>(0x78 + ch - '1'));
  switch (ch) {
    case '0': return 0x8100;
    case '-': return 0x8200;
    case '=': return 0x8300;
    case ' ': return 0x3920;
    case 0x0D: return 0x1C00;
    case 0x09: return 0xA500;
    case 0x7F: case 0x08: return 0x0E00;
    default: break;
  }
  if (ch > 0x20 && ch < 0x7F) return Word(ScanOfPrintable(ch));
  return 0;
}

KeyDecoder::KeyDecoder(std::vector<KeySequence> terminalKeys) {
  for (auto& k : terminalKeys) {
    if (k.bytes.size() >= 2 && static_cast<std::uint8_t>(k.bytes[0]) == kEsc && k.word != 0) {
      terminalKeys_.push_back(std::move(k));
    }
  }
}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs, std::vector<std::uint16_t>& out) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  Drain(false, out);
  // What waits now began with this chunk unless it waited before.
  if (!pending_.empty() && pending_.size() <= bytes.size()) pendingSince_ = nowMs;
}

void KeyDecoder::Expire(std::int64_t nowMs, std::vector<std::uint16_t>& out) {
  if (!pending_.empty() && nowMs - pendingSince_ >= kLoneEscapeMs) Drain(true, out);
}

std::int64_t KeyDecoder::Deadline() const {
  return pending_.empty() ? -1 : pendingSince_ + kLoneEscapeMs;
}

void KeyDecoder::Drain(bool final, std::vector<std::uint16_t>& out) {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    std::uint16_t word = 0;
    const std::size_t used = DecodeFront(std::string_view(pending_).substr(pos), final, word);
    if (used == 0) break;
    if (word != 0) out.push_back(word);
    pos += used;
  }
  pending_.erase(0, pos);
}

std::size_t KeyDecoder::DecodeFront(std::string_view s, bool final, std::uint16_t& word) const {
  const auto b0 = static_cast<std::uint8_t>(s[0]);
  if (b0 == kEsc) return DecodeEscape(s, final, word);
  if (b0 < 0x80) {
    word = KeyWordOfAscii(b0);
    return 1;
  }
  return DecodeUtf8(s, final, word);
}

std::size_t KeyDecoder::DecodeEscape(std::string_view s, bool final, std::uint16_t& word) const {
  if (s.size() == 1) {
    if (!final) return 0;
    word = kKeyWordEsc;
    return 1;
  }
  const auto b1 = static_cast<std::uint8_t>(s[1]);
  if (b1 == '[' || b1 == 'O') {
    // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
    if (b1 == '[' && s.size() >= 3 && s[2] == '[') {
      if (s.size() < 4) {
        if (!final) return 0;
        return s.size();  // cut off: dropped
      }
      const char c = s[3];
      if (c >= 'A' && c <= 'E') word = WordsOf(Ext::F1, c - 'A' + 1).plain;
      return 4;
    }
    std::size_t i = 2;
    while (i < s.size() && static_cast<std::uint8_t>(s[i]) >= 0x20 && static_cast<std::uint8_t>(s[i]) <= 0x3F) {
      // rxvt ends some keys with '$', which is otherwise an intermediate byte.
      if (s[i] == '$' && b1 == '[' && i > 2) break;
      ++i;
    }
    if (i >= s.size()) {
      if (!final) return 0;
      // An ESC and '[' or 'O' with nothing behind: Alt with that character.
      if (s.size() == 2) word = AltKeyWordOf(b1);
      return s.size();
    }
    const auto fb = static_cast<std::uint8_t>(s[i]);
    if (!((fb >= 0x40 && fb <= 0x7E) || fb == '$')) return i;  // broken off: drop what came
    const std::string_view seq = s.substr(0, i + 1);
    word = LookUpTerminalKey(seq);
    if (word == 0 && seq == "\x1b[M") {
      // The X10 mouse report of a terminal without the SGR form: three more
      // bytes, the button and the place, each plus 32.
      if (s.size() < 6) {
        if (!final) return 0;
        return s.size();  // cut off: dropped
      }
      word = WheelWord(static_cast<std::uint8_t>(s[3]) - 32);
      return 6;
    }
    if (word == 0) {
      const std::string_view body = s.substr(2, i - 2);
      word = b1 == '[' ? CsiWord(body, static_cast<char>(fb)) : Ss3Word(body, static_cast<char>(fb));
    }
    return i + 1;
  }
  if (b1 == kEsc) {
    word = kKeyWordEsc;
    return 1;
  }
  const std::uint16_t alt = AltKeyWordOf(b1);
  if (alt == 0) {
    word = kKeyWordEsc;
    return 1;
  }
  word = alt;
  return 2;
}

std::size_t KeyDecoder::DecodeUtf8(std::string_view s, bool final, std::uint16_t& word) const {
  const auto b0 = static_cast<std::uint8_t>(s[0]);
  std::size_t len = 0;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  }
  // A byte that starts no UTF-8 character, or one whose character never
  // comes, is Meta with the low seven bits (terminals that send 8-bit Meta).
  auto meta = [&]() -> std::size_t {
    const auto low = static_cast<std::uint8_t>(b0 & 0x7F);
    const bool alnum = (low >= 'a' && low <= 'z') || (low >= 'A' && low <= 'Z') || (low >= '0' && low <= '9');
    word = alnum ? AltKeyWordOf(low) : 0;
    return 1;
  };
  if (len == 0) return meta();
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= s.size()) return final ? meta() : 0;
    const auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return meta();
    cp = (cp << 6) | (b & 0x3F);
  }
  std::uint8_t ch = 0;
  if (UnicodeToCp437(cp, ch) && ch >= 0x80) word = ch;
  return len;
}

std::uint16_t KeyDecoder::LookUpTerminalKey(std::string_view seq) const {
  for (const auto& k : terminalKeys_) {
    if (k.bytes == seq) return k.word;
  }
  return 0;
}

}  // namespace morv
