#include "viewer/line_forms.h"

#include "text/string_ops.h"

namespace morv {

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

void RemoveBells(Str255& line) {
  if (line.contains('\a')) line = RemoveChar(line, '\a');
}

void ExpandTabs(Str255& line) {
  std::size_t at = line.find('\t');
  while (at != Str255::npos) {
    line[at] = ' ';
    const std::size_t p = at + 1;
    if (p % 8 != 0) line.insert(at, std::string(8 - p % 8, ' '));
    at = line.find('\t', at + 1);
  }
}

void StripLine(Str255& line) {
  const auto& set = StripSet();
  Str255 out;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (!set.test(line.Byte(i))) out.push_back(line[i]);
  line = out;
}

Str255 HexForm(std::string_view line, int width) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const Str255 padded = PadRight(line, static_cast<std::uint8_t>(width));
  Str255 out;
  for (int g = 0; g < width / 16; ++g) {
    const std::string_view group = padded.view().substr(static_cast<std::size_t>(g) * 16, 16);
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

bool MatchIgnoringCase(std::string_view pattern, std::string_view line) {
  if (pattern.empty()) return false;
  const char first = pattern[0];
  const char shifted = static_cast<char>((static_cast<std::uint8_t>(first) + 32) & 0xFF);
  // Positions from 1; 0 for none.
  const std::size_t a = line.find(first) + 1;
  const std::size_t b = line.find(shifted) + 1;
  if (a == 0 && b == 0) return false;
  const std::size_t start = (a > 0 && (a < b || b == 0)) ? a : b;
  if (pattern.size() > line.size()) return false;
  const std::size_t last = line.size() - pattern.size() + 1;
  if (start > last) return false;
  for (std::size_t i = start; i <= last; ++i) {
    if (UpCaseIntl(line[i - 1]) != first) continue;
    std::size_t k = 1;
    while (k < pattern.size() && UpCaseIntl(line[i - 1 + k]) == pattern[k]) ++k;
    if (k == pattern.size()) return true;
  }
  return false;
}

}  // namespace morv
