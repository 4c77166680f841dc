/*
 * Turns the raw bytes of a text line into the forms the viewer draws and searches. The viewer's
 * GetLine runs the rewriting steps in order: bells out, tabs expanded, then either hex or strip.
 * Measuring, drawing and searching come afterwards on that result, and for UTF-8 all three walk
 * the line through the same character-by-character helper, so that a search index plus one is a
 * screen column. Apart from the constant strip set no state is kept between calls.
 */
#include "viewer/line_forms.h"

#include <algorithm>

#include "platform/cp437_unicode.h"
#include "platform/unicode_text.h"
#include "text/string_ops.h"

namespace morv {
namespace {

// What one character of a UTF-8 line shows as: its code page code, or 0 and
// the character itself.
struct Shown {
  std::uint8_t ch = 0;
  char32_t glyph = 0;
  int width = 1;
};

// Callers tell the two outcomes apart by `glyph`, not by `ch`: a NUL byte gives 0 in both and
// still counts as a code page character.
Shown ShownOf(char32_t cp) {
  Shown s;
  if (cp < 0x80) {
    s.ch = static_cast<std::uint8_t>(cp);
  } else if (UnicodeToCp437(cp, s.ch)) {
    // The code page has it.
  } else {
    // C1 control codes would act on the terminal: they show as what cannot
    // be shown.
    s.glyph = cp <= 0x9F ? kReplacementCharacter : cp;
    s.width = GlyphWidth(s.glyph);
  }
  return s;
}

// Calls visit(shown) for every character of the line in turn.
template <typename Visit>
void ForEachShown(std::string_view line, Visit visit) {
  for (std::size_t i = 0; i < line.size();) {
    // Stays 1 for ASCII; otherwise the decoder sets it, and it must be at least 1 or the loop
    // would not advance.
    std::size_t length = 1;
    const auto b = static_cast<std::uint8_t>(line[i]);
    const char32_t cp = b < 0x80 ? b : DecodeUtf8(line.substr(i), length);
    visit(ShownOf(cp));
    i += length;
  }
}

}  // namespace

const std::bitset<256>& StripSet() {
  static const std::bitset<256> set = [] {
    std::bitset<256> s;
    for (int c = 0; c < 0x20; ++c)
      if (c != 0x09 && c != 0x0A && c != 0x0D) s.set(c);
    for (int c = 0x7F; c < 0x100; ++c) s.set(c);
    return s;
  }();
  return set;
}

void RemoveBells(std::string& line) { std::erase(line, '\a'); }

void ExpandTabs(std::string& line, bool utf8) {
  if (line.find('\t') == std::string::npos) return;
  std::string out;
  out.reserve(line.size() + 64);
  std::int64_t column = 1;  // of the next character
  for (std::size_t i = 0; i < line.size();) {
    std::size_t length = 1;
    if (line[i] == '\t') {
      // At column 6 this gives 8 - 5 % 8 = 3 spaces, so the next character stands at column 9; at
      // column 9 it gives a full 8.
      const auto spaces = static_cast<std::size_t>(8 - (column - 1) % 8);
      out.append(spaces, ' ');
      column += static_cast<std::int64_t>(spaces);
    } else {
      int width = 1;
      const auto b = static_cast<std::uint8_t>(line[i]);
      // The bytes are copied unchanged, but the column moves by the width shown, so a combining
      // mark does not shift the next tab stop.
      if (utf8 && b >= 0x80) width = ShownOf(DecodeUtf8(std::string_view(line).substr(i), length)).width;
      out.append(line, i, length);
      column += width;
    }
    i += length;
  }
  line = std::move(out);
}

void StripLine(std::string& line) {
  const auto& set = StripSet();
  // The cast matters: where char is signed, a byte from 80h up would become a huge index and
  // test() would throw.
  std::erase_if(line, [&set](char c) { return set.test(static_cast<std::uint8_t>(c)); });
}

std::string HexForm(std::string_view line, int width) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // A width of 80 gives 5 groups, a line of 81 bytes 6. An empty line still gives the groups of
  // the width, filled with spaces.
  const std::size_t groups = std::max<std::size_t>(static_cast<std::size_t>(width / 16), (line.size() + 15) / 16);
  std::string padded(line.substr(0, groups * 16));
  padded.resize(groups * 16, ' ');
  std::string out;
  out.reserve(groups * 50);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::string_view group = std::string_view(padded).substr(g * 16, 16);
    out += group;
    out += '\xB3';
    for (char c : group) {
      const auto b = static_cast<std::uint8_t>(c);
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
    out += '\xB3';
  }
  return out;
}

std::int64_t LineColumns(std::string_view line, bool utf8) {
  if (!utf8) return static_cast<std::int64_t>(line.size());
  std::int64_t columns = 0;
  ForEachShown(line, [&columns](const Shown& s) { columns += s.width; });
  return columns;
}

void LineCells(std::string_view line, bool utf8, std::int64_t from, int count, std::uint8_t attr, Cell* cells) {
  std::fill_n(cells, count, Cell{' ', attr});
  if (!utf8) {
    // Scrolled past the end of the line the cells stay spaces; without this test substr would
    // throw.
    if (from - 1 < static_cast<std::int64_t>(line.size())) {
      const std::string_view part = line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
      for (std::size_t i = 0; i < part.size(); ++i) cells[i].ch = static_cast<std::uint8_t>(part[i]);
    }
    return;
  }
  const std::int64_t end = from + count;  // the first column after the cells
  std::int64_t column = 1;
  ForEachShown(line, [&](const Shown& s) {
    const std::int64_t first = column;
    column += s.width;
    if (s.width == 0 || first + s.width <= from || first >= end) return;
    // With `from` 5, a wide character at columns 4 and 5 is dropped whole. This also keeps both
    // writes below inside `cells`.
    if (first < from || first + s.width > end) return;  // cut by an edge: a space
    Cell& cell = cells[first - from];
    cell.ch = s.glyph == 0 ? s.ch : static_cast<std::uint8_t>('?');
    cell.glyph = s.glyph;
    if (s.width == 2) cells[first - from + 1].glyph = kGlyphTail;
  });
}

std::string SearchForm(std::string_view line, bool utf8) {
  if (!utf8) return std::string(line);
  std::string form;
  form.reserve(line.size());
  ForEachShown(line, [&form](const Shown& s) {
    // A zero byte here would push all later indexes one column too far right.
    if (s.width == 0) return;
    form += static_cast<char>(s.glyph == 0 ? s.ch : 0);
    if (s.width == 2) form += '\0';
  });
  return form;
}

std::size_t FindText(std::string_view line, std::string_view pattern, bool caseSensitive, std::size_t from) {
  if (pattern.empty() || from > line.size()) return std::string_view::npos;
  if (caseSensitive) return line.find(pattern, from);
  // Keeps the unsigned subtraction in the loop below from wrapping when the pattern is longer than
  // what is left.
  if (pattern.size() > line.size() - from) return std::string_view::npos;
  for (std::size_t i = from, last = line.size() - pattern.size(); i <= last; ++i) {
    std::size_t k = 0;
    while (k < pattern.size() && UpCaseIntl(line[i + k]) == pattern[k]) ++k;
    if (k == pattern.size()) return i;
  }
  return std::string_view::npos;
}

std::size_t FindLastText(std::string_view line, std::string_view pattern, bool caseSensitive, std::size_t before) {
  std::size_t found = std::string_view::npos;
  // Restarting one past each hit lets overlapping hits count: "AA" in "AAA" is found at 0, then at
  // 1.
  for (std::size_t at = FindText(line, pattern, caseSensitive, 0); at != std::string_view::npos && at < before;
       at = FindText(line, pattern, caseSensitive, at + 1))
    found = at;
  return found;
}

bool MatchIgnoringCase(std::string_view pattern, std::string_view line) {
  return FindText(line, pattern, false) != std::string_view::npos;
}

}  // namespace morv
