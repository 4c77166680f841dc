// Unicode text as a terminal shows it: UTF-8 decoded and encoded, and the
// cells a character takes - two for the wide characters of East Asian
// scripts and most emoji, none for combining marks and invisible format
// characters, one for the rest. Terminals decide these widths by the same
// Unicode tables; characters outside the table's ranges count as one cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morv {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character at the start of `text` (not empty) and how many bytes it
// takes. A byte that begins no well-formed character gives
// kReplacementCharacter and 1.
char32_t DecodeUtf8(std::string_view text, std::size_t& length);

void AppendUtf8(std::string& out, char32_t cp);

// 0, 1 or 2 cells.
int GlyphWidth(char32_t cp);

}  // namespace morv
