// Path texts, directory tests, and the search for a file in the current
// directory, along the PATH and over the whole current drive.
//
// Arguments are cut to 79 characters on entry and results to 79. None of
// these operations reports an error: a failed directory search is "not found".
#pragma once

#include <functional>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

// Removes a final '\' unless the path is "\" or a root such as "C:\".
PathStr TrimBackslash(std::string_view s);
// Cuts path after its last ':' or '\': name gets the rest, path the front
// (through TrimBackslash). A single letter A-Z first gains ':'. Without a
// delimiter name gets everything and path becomes empty.
void SplitAtLast(PathStr& path, PathStr& name);
// The directory a path names, with a trailing '\': the front part when the
// last component holds '.', '?' or '*', else the whole path.
PathStr DirectoryOf(std::string_view p);
// DirectoryOf without its trailing '\' (a root such as "C:\" keeps it).
PathStr DirectoryPath(std::string_view p);
// The directory part of p through its last ':' or '\' ("C:\DIR\" for
// C:\DIR\FILE.PAS), empty when there is none.
PathStr PathPart(std::string_view p);
// The name with its extension: FILE.PAS for C:\DIR\FILE.PAS.
PathStr NameExtPart(std::string_view p);
// The name without directory and extension: FILE for C:\DIR\FILE.PAS.
PathStr NamePart(std::string_view p);
// dir (as DirectoryOf takes it) joined with the bare name, expanded to a
// full path: C:\MORV or C:\MORV\ with ANSI.MRV give C:\MORV\ANSI.MRV.
PathStr JoinPath(std::string_view dir, std::string_view name);

// True when the drive of that letter (either case) is mapped: its free space
// can be asked for.
bool DriveValid(char letter);
// The last drive letter DOS accepts as current (at least 'A'). Tries each
// drive from Z down; the current drive is the same afterwards.
char LastDriveLetter();
// True when the directory p names (as DirectoryPath takes it, letter case
// ignored) exists; a drive root or bare drive counts when its letter is not
// past LastDriveLetter.
bool DirExists(std::string_view p);
// True when p itself (a final '\' ignored) is an existing directory; a drive
// root or bare drive counts when DriveValid holds for it.
bool DirExistsExact(std::string_view p);
// True when a file, directory, hidden or system entry matches the name or
// pattern.
bool AnyMatch(std::string_view name);
// The first match of name (wildcards allowed): in the current directory,
// then along the PATH, then in every directory of the current drive (as
// FindOnDrive walks them); empty when there is none.
PathStr FindFile(std::string_view name);
// Tells whether a file a search found counts, from its full path: a search
// given one passes over the files it refuses (directories never count then).
using FileTest = std::function<bool(std::string_view path)>;
// The first two of those places only: the drive is not walked.
PathStr FindFileNearby(std::string_view name, const FileTest& accept = {});

// Watches a walk over the drive: called before each directory is searched,
// with its full path; returning false ends the walk.
using WalkWatch = std::function<bool(std::string_view directory)>;
// The walk of FindFile: the first directory of the current drive, in
// ascending byte order of full paths, that holds an entry matching name, as
// that directory followed by name. Each directory is read once and the walk
// stops at the first match. Links to directories are not followed; names
// starting with '.', names holding "$$FM$$" and directories whose full path
// would not fit in a path string are passed over with all below them. Empty when none matches, and also when the watch
// ended the walk; stopped tells which.
PathStr FindOnDrive(std::string_view name, const WalkWatch& watch, bool& stopped, const FileTest& accept = {});
// Looks for the file as given, then beside the program file, then along PATH.
// True when found, with `full` its full path; false with `full` the name as
// given.
bool LocateFile(std::string_view name, PathStr& full);

}  // namespace morv
