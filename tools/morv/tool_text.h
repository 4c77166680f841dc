// What the volume tool needs between the host's command line and the DOS
// world of the volumes: host paths as DOS paths, code page 437 texts as
// UTF-8 and back, DOS dates and times as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/short_string.h"

namespace morv::tool {

// Exit codes of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFault = 1;  // a fault in a volume or a file
constexpr int kExitUsage = 2;

// The DOS path of a host path (relative or absolute) through the drive map;
// false when no drive holds it or it is longer than 79 characters.
bool DosPathOf(std::string_view hostPath, PathStr& dosPath);

std::string Utf8FromCp437(std::string_view text);
// Characters the code page does not have become '?'.
std::string Cp437FromUtf8(std::string_view text);

// "1995-02-28" and "14:03:22" from DOS packed words.
std::string DosDateText(std::uint16_t date);
std::string DosTimeText(std::uint16_t time);

// "1 entry", "2 entries": a count and its noun in the right number.
std::string Count(unsigned n, const char* one, const char* many);

// A DOS 8.3 name: 1-8 characters, optionally a dot and 1-3 more, none of
// them reserved.
bool DosShortName(std::string_view name);

}  // namespace morv::tool
