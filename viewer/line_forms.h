// The displayed form of a text line, as the viewer shows, searches and prints
// it: BEL removed, tabs expanded to the next column 8k + 1, and then either
// the hexadecimal form or the line without the strip set.
#pragma once

#include <bitset>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

// Every control character except tab, LF and CR, DEL and every byte from
// 80h up: the characters removed in strip mode (WordStar's high-bit text).
const std::bitset<256>& StripSet();

void RemoveBells(Str255& line);
// A tab at position p (from 1) becomes a space, followed by 8 - p mod 8 more
// when p mod 8 is not 0. Cut at 255 characters.
void ExpandTabs(Str255& line);
void StripLine(Str255& line);
// The line padded or cut to `width`, in groups of 16 (width div 16 of
// them): the 16 characters, B3h, their 32 upper-case hex digits, B3h.
Str255 HexForm(std::string_view line, int width);

// The case-insensitive search: `pattern` is already upper case. The search
// begins at the earlier of the first occurrence of the pattern's first
// character and of the character 32 codes above it; a line with neither is
// no match even when another character would map to it.
bool MatchIgnoringCase(std::string_view pattern, std::string_view line);

}  // namespace morv
