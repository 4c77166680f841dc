// What the volume tool needs between the host's command line and the DOS
// world of the volumes: host paths as DOS paths, code page 437 texts as
// UTF-8 and back, texts made safe to show on a terminal, and the tool's
// words for the codes it meets. Dates, times and counts as text are the
// program's (text/string_ops.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/message_code.h"
#include "platform/short_string.h"

namespace morv::tool {

// Exit codes of the tool (and of the update program).
constexpr int kExitOk = 0;
constexpr int kExitFault = 1;    // a fault in a volume, a file or the disk
constexpr int kExitUsage = 2;    // the command line is wrong; nothing was done
constexpr int kExitSkipped = 3;  // apply: done, but entries were skipped that could not be used
// After a stop by signal N: 128 + N (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
constexpr int kExitSignalBase = 128;

// The DOS path of a host path (relative or absolute) through the drive map,
// a deep or unmapped directory through a drive letter of its own
// (dos::HostToDosWithRoom); false when even that gives none.
bool DosPathOf(std::string_view hostPath, PathStr& dosPath);
// Why DosPathOf gives no DOS path, in the words of every command.
constexpr std::string_view kNoDosPath =
    "not on a mapped drive, or longer than 79 characters as a DOS path (see MORV_DRIVES)";
// Why a host path cannot be a library (a directory of volumes): "No such
// directory; ..." or "not a directory; ...", empty when it is a directory.
// Every command that takes a library says it in these words.
std::string NotALibraryDirectory(std::string_view hostPath);

// Code page 437 text as UTF-8, every byte its glyph's character (control
// bytes included: for JSON, which escapes them itself).
std::string Utf8FromCp437(std::string_view text);

// Code page 437 text with its control bytes (00h-1Fh, 7Fh) written as
// \xNN: still code page 437, one byte a column.
std::string EscapedCp437(std::string_view cp437);
// Code page 437 text for a terminal or a listing: EscapedCp437 as UTF-8,
// so that no control byte is sent raw.
std::string ShownCp437(std::string_view cp437);
// Host text (a path or a name as the user gave it, meant to be UTF-8) for a
// terminal: control characters (C0, DEL, C1) and bytes that are not UTF-8
// written as \xNN; everything else as it is.
std::string Shown(std::string_view host);

// Host text (UTF-8) in code page 437. A character the code page has is
// taken as it is; one it lacks becomes its clear equivalent where there is
// one (o for ø, - for —, " for “, ... for …; `transliterated` is set);
// every other one, and every byte that is not UTF-8, is `lacking` (its
// U+XXXX form, each once) and stands as '?' in `text`.
struct Cp437Text {
  std::string text;
  bool transliterated = false;
  std::vector<std::string> lacking;
};
Cp437Text ToCp437(std::string_view utf8);
// ToCp437(utf8).text.
std::string Cp437FromUtf8(std::string_view utf8);

// A text cut to `width` columns, its last one a '~' when it was cut
// (code page 437 or plain ASCII: one byte, one column).
std::string FitWidth(std::string_view text, std::size_t width);

// "0A1B2C3D", "AB12": checksums as hex digits.
std::string Hex32(std::uint32_t v);
std::string Hex16(std::uint16_t v);

// Why a bare name (code page 437, upper case) is no DOS 8.3 name, in words
// ("holds '+', which DOS file names cannot hold"); empty when it is one.
std::string DosNameFault(std::string_view name);

// The tool's words for a code of the volume operations or the DOS file
// services. Every code the tool can meet has its text; a code no one gives
// says "error code N". The message table's own texts (the update program's
// screen) are the tool's words where they say what happened; where they
// speak of another program ("Not an LZH file") the tool says it its own way.
std::string Reason(MessageCode code);

// The host path of a file of the library (a DOS path), as the user named
// the library: LIBDIR/NAME, NAME as the host has it.
std::string InLibrary(const std::string& libraryDir, std::string_view dosFile);

}  // namespace morv::tool
