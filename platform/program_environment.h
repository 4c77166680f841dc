// The program's environment as DOS shows it: argument zero, environment
// variables, full-path expansion, file-name splitting, search along a list.
#pragma once

#include <string_view>

#include "platform/short_string.h"

namespace morv {

// The DOS form of the program's own file (/proc/self/exe); empty when the file
// lies on no mapped drive.
PathStr ArgumentZero();

// The value of an environment variable, or empty. PATH comes in DOS form (each
// host directory on a mapped drive, joined with ";"); another value that
// begins with "/" and lies on a mapped drive is given in DOS form too.
Str255 GetEnvVar(std::string_view name);

// Drive letter (upper case) and, for a relative path, the current directory
// of that drive in front; "." and ".." resolved; a-z upper-cased; a bare drive
// with colon gains a backslash. Cut to 79 characters.
PathStr ExpandPath(std::string_view path);

// Directory part: up to and including the last "\" or ":" (at most 67);
// name: up to the first "." (at most 8); extension: the rest from the "." (at
// most 4).
void SplitFileName(std::string_view path, PathStr& dir, PathStr& name, PathStr& ext);

// The name itself, then each directory of the ";"-separated list with "\"
// added unless it ends in "\" or ":", followed by the name; the first
// candidate that exists as a file, or empty. Wildcards never match.
PathStr SearchPathList(std::string_view name, std::string_view list);

}  // namespace morv
