// The displayed form of a text line, as the viewer shows, searches and prints
// it: BEL removed, tabs expanded to the next column 8k + 1, and then either
// the hexadecimal form or the line without the strip set. Lines are whole,
// whatever their length.
//
// A displayed line is bytes: code page 437 characters, one column each, or
// UTF-8 when the viewer shows the file so, where a character takes the
// columns a terminal gives it (two for the wide ones of East Asian scripts,
// none for combining marks). Columns count from 1.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/screen_backend.h"

namespace morv {

// Every control character except tab, LF and CR, DEL and every byte from
// 80h up: the characters removed in strip mode (WordStar's high-bit text).
const std::bitset<256>& StripSet();

void RemoveBells(std::string& line);
// A tab at column p becomes spaces up to column 8k, so that what follows
// it stands at the next column 8k + 1.
void ExpandTabs(std::string& line, bool utf8);
void StripLine(std::string& line);
// The line padded to `width`, in groups of 16 (width div 16 of them, more
// when the line is longer): the 16 characters, B3h, their 32 upper-case hex
// digits, B3h.
std::string HexForm(std::string_view line, int width);

// The columns a displayed line takes.
std::int64_t LineColumns(std::string_view line, bool utf8);
// Columns from .. from + count - 1 of the line as cells in `attr`; columns
// past its end are spaces. A character two columns wide that the edge cuts
// shows as a space; a character of the code page is a cell of its own code,
// others a cell that shows the character ('?' in its code). Control codes
// outside the code page (80h-9Fh as UTF-8) and bytes that are no UTF-8 show
// as the replacement character.
void LineCells(std::string_view line, bool utf8, std::int64_t from, int count, std::uint8_t attr, Cell* cells);
// One byte a column: each character's code page 437 code, 0 for one the
// code page does not have (and for the second column of a wide one), so
// that the search, which works on code page texts, finds positions in
// columns. A code page line is its own search form.
std::string SearchForm(std::string_view line, bool utf8);

// The first occurrence of `pattern` in `line` at index `from` or after it,
// or npos. Without regard to case, `pattern` is already upper case and
// every character of the line is taken in the program's upper case
// (UpCaseIntl, accented letters included), as the library's search takes
// it: a hit that search finds is found here too.
std::size_t FindText(std::string_view line, std::string_view pattern, bool caseSensitive, std::size_t from = 0);
// The last occurrence that begins before index `before`, or npos.
std::size_t FindLastText(std::string_view line, std::string_view pattern, bool caseSensitive,
                         std::size_t before = std::string_view::npos);
// FindText without regard to case, anywhere: the search of F.
bool MatchIgnoringCase(std::string_view pattern, std::string_view line);

}  // namespace morv
