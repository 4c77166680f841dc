// This build of the programs: its version, and the mark the update program
// carries so that `morv pack` can tell an update program of this build from
// any other file.
#pragma once

#include <string>
#include <string_view>

namespace morv {

// The version of this build: "1.0.0", followed by " (git DESCRIPTION)" when
// it was built from a git checkout. Set in one place, the project's version
// in CMakeLists.txt; written at build time.
std::string_view BuildVersion();

// The ELF section the update program keeps its mark in, and the mark an
// update program of this build carries there.
inline constexpr std::string_view kUpdateProgramMarkSection = ".morvupd";
inline std::string UpdateProgramMark() { return "MORVUPD " + std::string(BuildVersion()); }

}  // namespace morv
