// Code page 437 characters as Unicode, both ways.
//
// Every one of the 256 codes has a glyph: the box drawing, shades, blocks and
// arrows of the upper half, and the small pictures the PC shows for 01h-1Fh
// and 7Fh. Code 00h shows as a space.
#pragma once

#include <cstdint>
#include <string_view>

namespace morv {

// The UTF-8 bytes of the Unicode character shown for a code page 437
// character (1 to 3 bytes, never empty).
std::string_view Cp437ToUtf8(std::uint8_t ch);

// The code page 437 character of a typed code point: ASCII 20h-7Eh as itself,
// the characters of 80h-FFh by their glyph. Returns false for anything else
// (control characters and code points the code page does not have).
bool UnicodeToCp437(char32_t cp, std::uint8_t& ch);

}  // namespace morv
