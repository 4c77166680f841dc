// DOS file names and three probes of single files.
//
// Names are DOS names of at most 79 characters with ':' and '\' as path
// delimiters. The probes never fail loudly: every failure is false or 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

// dotPos: the 1-based position of the last '.' in name, 0 when there is none.
// True when there is a '.' and no '\' follows it.
bool HasExtension(std::string_view name, std::size_t& dotPos);
PathStr DefaultExtension(std::string_view name, std::string_view ext);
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

// A file (neither a directory nor a volume label) of that name exists.
bool FileExists(std::string_view name);
// Opens (to be sure it exists and can be opened), closes and erases the
// file; true when the erase succeeded.
bool DeleteFile(std::string_view name);
// Size of the first directory entry matching name (any attribute), or 0.
std::int32_t FileSizeOf(std::string_view name);

}  // namespace morv
