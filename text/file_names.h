// DOS file names, three probes of single files, a byte search, heap strings
// and the text buffer through which an unpacked snippet reaches a file.
//
// Names are DOS names of at most 79 characters with ':' and '\' as path
// delimiters. The probes never fail loudly: every failure is false or 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

// dotPos: the 1-based position of the last '.' in name, 0 when there is none.
// True when there is a '.' and no '\' follows it.
bool HasExtension(std::string_view name, std::size_t& dotPos);
PathStr DefaultExtension(std::string_view name, std::string_view ext);
PathStr ForceExtension(std::string_view name, std::string_view ext);
// The bare name of a path: the part after the last ':', '\' or '/' (a name
// from outside, a release's volume name for one, may use either slash), at
// most 64 characters. The one "last part of a path" of the program.
PathStr JustFileName(std::string_view path);
// A character no file name of the program holds: a control character, DEL,
// or one of \ / : * ? " < > |.
bool IsReservedNameChar(char c);
// A bare name that may be written into a directory: not empty, not "." or
// "..", without reserved characters, and without a blank at its end (which
// would make two names look alike).
bool IsSafeFileName(std::string_view name);
// The part before the last ':' or '\': "C:\" for C:\FILE, "C:\DIR" for
// C:\DIR\FILE, "C:" for C:FILE, empty for FILE.
PathStr JustPathName(std::string_view path);
// path + '\' unless it is empty or ends with ':' or '\'.
PathStr AddBackslash(std::string_view path);
Str255 StUpcase(std::string_view s);
// s followed by ch up to len characters; unchanged when already that long.
Str255 PadCh(std::string_view s, char ch, std::uint8_t len);

// A heap copy of a string, or nullptr when memory is short.
using HeapString = std::unique_ptr<Str255>;
HeapString StringToHeap(std::string_view s);
void DisposeString(HeapString& p);

// Offset of the first occurrence of pattern in the first bufLen bytes of
// buffer, or -1 when patLen is 0, when patLen - 1 >= bufLen, or when there is
// none.
std::int32_t SearchBytes(const void* buffer, std::int32_t bufLen, const void* pattern, std::int32_t patLen);

// A file (neither a directory nor a volume label) of that name exists.
bool FileExists(std::string_view name);
// Opens (to be sure it exists and can be opened), closes and erases the
// file; true when the erase succeeded.
bool DeleteFile(std::string_view name);
// Size of the first directory entry matching name (any attribute), or 0.
std::int32_t FileSizeOf(std::string_view name);

// A text held in memory, ending with the end mark 1Ah. The window, cursor,
// attribute and editing fields are kept for the callers that set them; no
// operation here uses them.
struct TextBuffer {
  std::uint8_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint8_t* buffer = nullptr;  // not owned
  std::uint16_t bufSize = 0;
  std::uint16_t maxLen = 0;
  std::uint16_t length = 0;  // bytes up to and including the first 1Ah
  std::uint16_t lineCount = 0;
  std::uint16_t line = 1, column = 1, firstLine = 1, firstColumn = 1;
  std::uint8_t textAttr = 0, markAttr = 0;
  std::uint8_t insert = 0, indent = 0, wordWrap = 0;
  std::uint8_t tabSize = 0, rightMargin = 0;
  std::uint16_t flags = 0;
  bool modified = false;
};

// Fills t and measures the text in buffer: a buffer without 1Ah, or one that
// starts with it, becomes the empty text (its first byte is set to 1Ah).
void InitTextBuffer(TextBuffer& t, std::uint8_t left, std::uint8_t top, std::uint8_t right,
                    std::uint8_t bottom, std::uint8_t textAttr, std::uint8_t markAttr, bool insert,
                    bool indent, bool wordWrap, std::uint8_t tabSize, std::uint16_t flags,
                    std::uint8_t rightMargin, std::int32_t maxLen, std::uint16_t bufSize,
                    std::uint8_t* buffer);
// Writes the first length bytes of the buffer to fileName (optionally keeping
// the old file as .BAK). 0 success, 6 cannot create, 7 not written
// completely, 8 closing failed.
std::uint16_t SaveTextBuffer(TextBuffer& t, std::string_view fileName, bool makeBackup);

}  // namespace morv
