// morv browse: the library reader (reader/) on the whole terminal.
#pragma once

#include <string>

namespace morv::tool {

// Reads the library in `libraryDir` (a host path), or when it is empty the
// one MORV names, else the settings' library directory (READER.INI in the
// current directory, when there), else the update program's proposal. Ends
// with Esc at the volume list (exit code 0). A library directory that is
// not there, or a terminal that cannot be used, is told on standard error
// without taking the terminal (exit code 1).
int BrowseLibrary(const std::string& libraryDir);

}  // namespace morv::tool
