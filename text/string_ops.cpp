/*
 * Builds the program's short texts: code page 437 upper case, padding, trimming, settings lines,
 * numbers, DOS dates and elapsed time. Larger helpers stand on smaller ones: IntToStr pads with
 * PadLeft, HexWord cuts HexLong, and ElapsedText runs through ElapsedTicks, ElapsedTextOfTicks and
 * TicksToSecs. No state is kept here; a timer belongs to its caller, who must call StartTimer
 * before the elapsed time means anything.
 */
#include "text/string_ops.h"

#include <array>
#include <cstdio>

#include "platform/bios_clock.h"

namespace morv {
namespace {

// Upper-case forms of 81h..A7h; everything else outside a-z stays.
constexpr std::array<std::uint8_t, 0xA7 - 0x81 + 1> kUpper = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49,
    0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A,
    0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F};

}  // namespace

char UpCaseIntl(char ch) {
  // The unsigned copy matters where char is signed: 81h would be negative there and miss both the
  // range test and the table.
  const auto c = static_cast<std::uint8_t>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (c >= 0x81 && c <= 0xA7) return static_cast<char>(kUpper[c - 0x81]);
  return ch;
}

Str255 UpperCaseString(std::string_view s) {
  Str255 r(s);
  for (char& c : r) c = UpCaseIntl(c);
  return r;
}

Str255 CharString(char ch, std::uint8_t len) {
  Str255 r;
  r.resize(len, ch);
  return r;
}

Str255 PadRight(std::string_view s, std::uint8_t len) {
  Str255 r(s.substr(0, len));
  r.resize(len, ' ');
  return r;
}

Str255 PadLeft(std::string_view s, std::uint8_t len) {
  if (s.size() >= len) return Str255(s.substr(0, len));
  Str255 r = CharString(' ', static_cast<std::uint8_t>(len - s.size()));
  r.append(s);
  return r;
}

Str255 Center(std::string_view s, std::uint8_t len) {
  const Str255 t = Trim(s);
  if (t.size() >= len) return t.substr(0, len);
  // An odd space goes after the text: "abc" in 10 gives after = (10 - 3 + 1) / 2 = 4 and before =
  // 3.
  const std::size_t after = (len - t.size() + 1) / 2;
  const std::size_t before = len - t.size() - after;
  Str255 r = CharString(' ', static_cast<std::uint8_t>(before));
  r.append(t.view());
  r.resize(len, ' ');
  return r;
}

Str255 TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return Str255(s);
}

Str255 TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size() && !s.empty()) return Str255(" ");
  return Str255(s.substr(i));
}

// The right side goes first, so a string of spaces is already empty when TrimLeft sees it and does
// not keep its one space.
Str255 Trim(std::string_view s) { return TrimLeft(TrimRight(s).view()); }

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool ContainsText(std::string_view pattern, std::string_view s) {
  return UpperCaseString(s).view().find(UpperCaseString(pattern).view()) != std::string_view::npos;
}

Str255 RemoveChar(std::string_view s, char ch) {
  Str255 r;
  for (char c : s)
    if (c != ch) r.push_back(c);
  return r;
}

void SplitSettingLine(std::string_view line, Str255& key, Str255& value) {
  // The remarks are found in a copy where ';' and '[' open and ']' closes
  // them; the same ranges are cut from the line itself, so that a ']' outside
  // any remark stays as it was written.
  Str255 copy(line);
  Str255 marks(line);
  for (char& c : marks) {
    if (c == ';' || c == '[') c = '{';
    else if (c == ']') c = '}';
  }
  // Both strings are cut at the same positions to stay in step. A remark without a closing mark
  // runs to the end: "A=1;x" leaves "A=1", but "A=1;x]2" leaves "A=12".
  for (std::size_t a = marks.find('{'); a != Str255::npos; a = marks.find('{')) {
    const std::size_t b = marks.find('}', a + 1);
    const std::size_t n = b == Str255::npos ? Str255::npos : b - a + 1;
    marks.erase(a, n);
    copy.erase(a, n);
  }
  copy = Trim(copy.view());
  key = UpperCaseString(ExtractUntil(copy, '=').view());
  value = copy;
}

Str255 IntToStr(std::int32_t value, std::uint8_t width, bool zeroPad) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value));
  // The width grows to the number's own length, because PadLeft would cut 12345 in width 2 down to
  // "12".
  Str255 r = PadLeft(digits, std::max<std::uint8_t>(width, static_cast<std::uint8_t>(std::string_view(digits).size())));
  if (zeroPad) {
    for (std::size_t i = 0; i < width && i < r.size(); ++i)
      if (r[i] == ' ') r[i] = '0';
    return r;
  }
  return TrimLeft(r.view());
}

ShortString<8> HexLong(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  ShortString<8> r;
  for (int shift = 28; shift >= 0; shift -= 4) r.push_back(kDigits[(value >> shift) & 0xF]);
  return r;
}

ShortString<8> HexWord(std::uint16_t value, std::uint8_t digits) {
  const ShortString<8> all = HexLong(value);
  if (digits >= 8) return all;
  return all.substr(8 - digits);
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string DosDateText(std::uint16_t date) {
  char buf[16];
  // The word holds years since 1980, month and day in 7, 4 and 5 bits: 1E5Ch gives 15, 2 and 28,
  // so "1995-02-28". Nothing is checked; 0 gives "1980-00-00".
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1980u + (date >> 9), (date >> 5) & 0x0Fu, date & 0x1Fu);
  return buf;
}

std::string DosTimeText(std::uint16_t time) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2);
  return buf;
}

std::string DosDateTimeIso(std::uint16_t date, std::uint16_t time) {
  return DosDateText(date) + "T" + DosTimeText(time);
}

std::int32_t TicksToSecs(std::int32_t ticks) {
  // Adding 9 ticks, about half a second, rounds to the nearest second: 9 ticks give 18 * 92 / 1675
  // = 0, and 10 give 1. The product is taken in 64 bits because a large count times 92 overflows
  // 32.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(ticks) + 9) * 92 / 1675);
}

void StartTimer(EventTimer& timer) { timer.startTicks = BiosTicks(); }

std::int32_t ElapsedTicks(const EventTimer& timer) {
  const std::int32_t now = BiosTicks();
  if (now >= timer.startTicks) return now - timer.startTicks;
  // A reading below the start means the count began again at midnight. One day is added, so only a
  // single midnight is bridged.
  return now + kTicksPerDay - timer.startTicks;
}

Str255 ElapsedTextOfTicks(std::int32_t ticks) {
  const std::int32_t secs = TicksToSecs(ticks);
  const std::int32_t minutes = secs / 60;
  Str255 r = IntToStr(minutes, 2, true);
  r.push_back(':');
  r.append(IntToStr(secs - 60 * minutes, 2, true).view());
  return TrimLeft(r.view());
}

Str255 ElapsedText(const EventTimer& timer) { return ElapsedTextOfTicks(ElapsedTicks(timer)); }

}  // namespace morv
