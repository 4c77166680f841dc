// A directory of the program's own, for files that no other program is to
// touch (the update program's copy of its release): made new under $TMPDIR
// (else /tmp) with mode 0700, so nothing can stand in it before the program
// puts it there, and reached as a DOS path through the drive map or, when
// no mapped drive holds it, through a drive letter of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace morv::dos {

// Makes the directory (its name begins with `prefix`); dosPath gets its DOS
// path. The DOS code of the failure otherwise (nothing is made then). One
// directory at a time: a second call first removes the one made before.
std::uint16_t MakePrivateDirectory(std::string_view prefix, PathStr& dosPath);
// Removes the directory the last MakePrivateDirectory made, with everything
// in it; nothing when there is none. Safe at every end of the program.
void RemovePrivateDirectory();

}  // namespace morv::dos
