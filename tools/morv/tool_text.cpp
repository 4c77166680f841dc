#include "tool_text.h"

#include <cstdio>

#include "platform/cp437_unicode.h"
#include "platform/dos_files.h"
#include "text/file_names.h"

namespace morv::tool {

bool DosPathOf(std::string_view hostPath, PathStr& dosPath) { return dos::HostToDos(hostPath, dosPath); }

std::string Utf8FromCp437(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) out.push_back(c);
    else out += Cp437ToUtf8(b);
  }
  return out;
}

std::string Cp437FromUtf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    char32_t cp = b;
    std::size_t len = 1;
    if (b >= 0xF0) len = 4, cp = b & 0x07;
    else if (b >= 0xE0) len = 3, cp = b & 0x0F;
    else if (b >= 0xC0) len = 2, cp = b & 0x1F;
    if (i + len > text.size()) len = text.size() - i;
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    i += len;
    std::uint8_t ch = 0;
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else out.push_back(UnicodeToCp437(cp, ch) ? static_cast<char>(ch) : '?');
  }
  return out;
}

std::string DosDateText(std::uint16_t date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1980u + (date >> 9), (date >> 5) & 0x0Fu, date & 0x1Fu);
  return buf;
}

std::string DosTimeText(std::uint16_t time) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2);
  return buf;
}

std::string Count(unsigned n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool DosShortName(std::string_view name) {
  for (char c : name)
    if (IsReservedNameChar(c) || c == ' ' || std::string_view("+,;=[]").find(c) != std::string_view::npos) return false;
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  return !ext.empty() && ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

}  // namespace morv::tool
