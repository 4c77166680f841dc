// The parts the update program's run is made of: the " Update MORV "
// prompt, the snippet merge and the release notes.
#pragma once

#include "app/update_run.h"

namespace morv {

UpdateRunParts ProgramUpdateParts();

// The " Update MORV " prompt: InputLine over the directory with the prompt
// " MORV Files Path : ", typed letters upper-cased, no history list.
std::uint8_t AskLibraryDirectory(PathStr& directory);

}  // namespace morv
