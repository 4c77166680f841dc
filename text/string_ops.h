// String, number and character helpers shared by the whole program, and the
// elapsed-time clock of the update run.
//
// Every operation returns a new string and leaves its argument alone, except
// those that take a string by reference. Results are cut to 255 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

// International upper case of code page 437 (accented letters included).
char UpCaseIntl(char ch);
Str255 UpperCaseString(std::string_view s);

// Len copies of ch.
Str255 CharString(char ch, std::uint8_t len);
// s followed by spaces up to len characters; cut to len when longer.
Str255 PadRight(std::string_view s, std::uint8_t len);
// Spaces before s up to len characters; cut to its first len when longer.
Str255 PadLeft(std::string_view s, std::uint8_t len);
// s trimmed, then (len - length + 1) / 2 spaces after it and the rest before.
Str255 Center(std::string_view s, std::uint8_t len);

Str255 TrimRight(std::string_view s);
// Without leading spaces; a string of spaces only keeps one space.
Str255 TrimLeft(std::string_view s);
Str255 Trim(std::string_view s);
bool IsBlank(std::string_view s);
// True when pattern occurs in s, letter case ignored.
bool ContainsText(std::string_view pattern, std::string_view s);

template <std::size_t C>
void ReplaceChar(ShortString<C>& s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
}
Str255 RemoveChar(std::string_view s, char ch);
// Removes from s every character that occurs in `set`.
template <std::size_t C>
void RemoveChars(ShortString<C>& s, std::string_view set) {
  ShortString<C> out;
  for (char c : s)
    if (set.find(c) == std::string_view::npos) out.push_back(c);
  s = out;
}
// When ch occurs in s: returns what stands before it and removes that and the
// ch from s. Otherwise returns s and empties it.
template <std::size_t C>
Str255 ExtractUntil(ShortString<C>& s, char ch) {
  const std::size_t p = s.find(ch);
  Str255 front;
  if (p == ShortString<C>::npos) {
    front = s.view();
    s.clear();
  } else {
    front = s.view().substr(0, p);
    s.erase(0, p + 1);
  }
  return front;
}

// Splits a settings-file line into its upper-cased key and its value.
// Comments from ';', bracketed sections and remarks are removed first; neither
// part is trimmed after the split ("COLOR = BLUE" gives "COLOR " and " BLUE").
void SplitSettingLine(std::string_view line, Str255& key, Str255& value);

// Value right-aligned in at least width characters; with zeroPad the spaces
// of those characters become '0' (38, 4 → "0038"; -5, 4 → "00-5"); without it
// the leading spaces are removed again.
Str255 IntToStr(std::int32_t value, std::uint8_t width, bool zeroPad);
// Eight upper-case hexadecimal digits.
ShortString<8> HexLong(std::uint32_t value);
// The last `digits` characters of HexLong(value).
ShortString<8> HexWord(std::uint16_t value, std::uint8_t digits);

// "1 entry", "2 entries": a count and its noun in the right number.
std::string Count(std::size_t n, const char* one, const char* many);
// "1995-02-28" and "14:03:22" from DOS packed words; the two together in
// ISO 8601 form, "1995-02-28T14:03:22".
std::string DosDateText(std::uint16_t date);
std::string DosTimeText(std::uint16_t time);
std::string DosDateTimeIso(std::uint16_t date, std::uint16_t time);

// Elapsed time on the BIOS clock (18.2 ticks a second).
struct EventTimer {
  std::int32_t startTicks = 0;
};
std::int32_t TicksToSecs(std::int32_t ticks);
// The timer counts from now.
void StartTimer(EventTimer& timer);
// Ticks since the timer started; stays positive across midnight.
std::int32_t ElapsedTicks(const EventTimer& timer);
// Whole minutes (not reduced by hours) and seconds: "01:15", "61:40".
Str255 ElapsedText(const EventTimer& timer);
// The same text for a number of ticks, without reading the clock.
Str255 ElapsedTextOfTicks(std::int32_t ticks);

}  // namespace morv
