// Setting up the drive map, and the mapping between host paths and DOS paths.
// Part of the DOS file services (platform/dos_files.h includes it); the
// drive map itself (drive_map.cpp) carries them out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/short_string.h"

namespace morv::dos {

// The mapping between host paths and DOS paths, for the command-line tool and
// for environment values. HostToDos makes a host path absolute (against the
// process's working directory) and finds the drive whose root holds it
// (longest root wins); false when no drive does or the DOS form is longer
// than 79 characters. A path that no root holds as written is tried once
// more with letter case ignored (typed paths may come upper-cased).
// DosToHost resolves a DOS path on the host; the missing last components
// keep the letters given.
bool HostToDos(std::string_view hostPath, PathStr& dosPath);
std::uint16_t DosToHost(std::string_view dosPath, std::string& hostPath);

// What a host path names, for the command-line tool's own words: the DOS
// services see files and directories only, and call anything else absent.
// A link counts as what it points to; a file this process may not read is
// kUnreadable.
enum class HostKind : std::uint8_t { kMissing, kFile, kUnreadable, kDirectory, kFifo, kDevice, kSocket, kUnreachable };
HostKind KindOfHostPath(std::string_view hostPath);
// Sets the drive map from a MORV_DRIVES text and makes the drive that holds
// hostCwd current, with the rest of that path as its current directory.
// Every other drive's current directory is its root. Returns false when the
// text maps no drive (the map is then "C=/").
bool ConfigureDrives(std::string_view map, std::string_view hostCwd);
// The start-up step: ConfigureDrives(MORV_DRIVES or "C=/", the working directory).
void InitDrives();
// Maps the highest drive letter from C: on that no map uses to the host
// directory (absolute), or gives the letter already mapped to it; false
// when every letter is taken. UnmapDrive gives a letter back.
bool MapSpareDrive(std::string_view hostRoot, char& letter);
void UnmapDrive(char letter);
// HostToDos for a path the user gave a program, with room for the names the
// program puts below it or beside it: a directory whose DOS form leaves no
// room for a name below it (or that no drive holds) is reached through a
// drive letter of its own, mapped to it, and a file through one mapped to
// its directory. A deep host directory is then as usable as a short one.
// False only when even that gives no DOS path (a name of its own too long,
// every letter taken).
bool HostToDosWithRoom(std::string_view hostPath, PathStr& dosPath);

}  // namespace morv::dos
