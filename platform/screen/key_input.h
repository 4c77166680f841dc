// Terminal input turned into BIOS key words.
//
// A key word has the scan code in the high byte and the character in the low
// byte, as the PC keyboard BIOS reports it: extended keys (arrows, F-keys,
// Alt-letters) have character 0. The decoder takes the bytes the terminal
// sends - ASCII, UTF-8, ESC-prefixed sequences of xterm, VT220, the Linux
// console, rxvt, screen and tmux, and the sequences the terminal's own
// description names - and gives one key word per key. A sequence it does not
// know gives nothing. The mouse reports of xterm (SGR and the older X10 form)
// give a key word for a notch of the wheel, and nothing for anything else the
// mouse does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

// Key words of the keys the program uses.
inline constexpr std::uint16_t kKeyWordEsc = 0x011B;
inline constexpr std::uint16_t kKeyWordEnter = 0x1C0D;
inline constexpr std::uint16_t kKeyWordBackspace = 0x0E08;
inline constexpr std::uint16_t kKeyWordTab = 0x0F09;
inline constexpr std::uint16_t kKeyWordShiftTab = 0x0F00;
inline constexpr std::uint16_t kKeyWordUp = 0x4800;
inline constexpr std::uint16_t kKeyWordDown = 0x5000;
inline constexpr std::uint16_t kKeyWordLeft = 0x4B00;
inline constexpr std::uint16_t kKeyWordRight = 0x4D00;
inline constexpr std::uint16_t kKeyWordHome = 0x4700;
inline constexpr std::uint16_t kKeyWordEnd = 0x4F00;
inline constexpr std::uint16_t kKeyWordPgUp = 0x4900;
inline constexpr std::uint16_t kKeyWordPgDn = 0x5100;
inline constexpr std::uint16_t kKeyWordIns = 0x5200;
inline constexpr std::uint16_t kKeyWordDel = 0x5300;
inline constexpr std::uint16_t kKeyWordF1 = 0x3B00;   // F1..F10: 3B00h..4400h
inline constexpr std::uint16_t kKeyWordF10 = 0x4400;
inline constexpr std::uint16_t kKeyWordCtrlLeft = 0x7300;
inline constexpr std::uint16_t kKeyWordCtrlRight = 0x7400;
inline constexpr std::uint16_t kKeyWordKeypadPlus = 0x4E2B;
inline constexpr std::uint16_t kKeyWordKeypadMinus = 0x4A2D;
// A notch of the mouse wheel, up (away from the user) or down. No key of the
// PC gives these words: their scan codes are those of Num Lock and Scroll
// Lock, which give no key word, so code that knows nothing of the wheel
// takes them for extended keys without a command.
inline constexpr std::uint16_t kKeyWordWheelUp = 0x4500;
inline constexpr std::uint16_t kKeyWordWheelDown = 0x4600;
inline bool IsWheelWord(std::uint16_t word) { return word == kKeyWordWheelUp || word == kKeyWordWheelDown; }

// A lone Esc is reported this long after it arrived with nothing behind it.
inline constexpr int kLoneEscapeMs = 25;

// The key word of one ASCII byte as typed (letters, digits and punctuation
// with the scan code of their key on a US keyboard, Ctrl-letters, Enter, Tab,
// Backspace for both 08h and 7Fh). 0 for ESC, which the decoder resolves.
std::uint16_t KeyWordOfAscii(std::uint8_t ch);

// The key word of Alt with a typed ASCII character (Alt-A is 1E00h); 0 when
// that key has no Alt form.
std::uint16_t AltKeyWordOf(std::uint8_t ch);

// An escape sequence that the terminal's description names for a key.
struct KeySequence {
  std::string bytes;
  std::uint16_t word;
};

class KeyDecoder {
 public:
  // `terminalKeys` are looked up before the built-in sequences; entries that
  // do not begin with ESC are ignored.
  explicit KeyDecoder(std::vector<KeySequence> terminalKeys = {});

  // Decodes `bytes` that arrived at `nowMs` (any millisecond clock) and
  // appends the finished key words to `out`. An ESC, an unfinished sequence or
  // an unfinished UTF-8 character waits for more bytes or for Expire.
  void Feed(std::string_view bytes, std::int64_t nowMs, std::vector<std::uint16_t>& out);

  // Resolves what has waited kLoneEscapeMs or longer: a lone ESC becomes Esc.
  void Expire(std::int64_t nowMs, std::vector<std::uint16_t>& out);

  // When Expire has something to resolve, or -1.
  std::int64_t Deadline() const;

  // Forgets waiting bytes.
  void Clear() { pending_.clear(); }

 private:
  void Drain(bool final, std::vector<std::uint16_t>& out);
  // Decodes the front of s: the number of bytes used (0 = wait for more) and
  // the word, 0 for none. With `final` nothing waits.
  std::size_t DecodeFront(std::string_view s, bool final, std::uint16_t& word) const;
  std::size_t DecodeEscape(std::string_view s, bool final, std::uint16_t& word) const;
  std::size_t DecodeUtf8(std::string_view s, bool final, std::uint16_t& word) const;
  std::uint16_t LookUpTerminalKey(std::string_view seq) const;

  std::vector<KeySequence> terminalKeys_;
  std::string pending_;
  std::int64_t pendingSince_ = 0;
};

}  // namespace morv
