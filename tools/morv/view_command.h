// morv view: the update run's text viewer as a command of its own, for
// release notes and any other text file.
#pragma once

#include <string>

namespace morv::tool {

// Shows the file in the viewer, laid out on the whole terminal, until Esc, q
// or F10 (exit code 0). A file that cannot be opened is reported on standard
// error without taking the terminal, and so is a terminal that cannot be
// used (exit code 1).
int ViewTextFile(const std::string& file);
// `morv view -`: what standard input brings, read to its end into a file of
// a private directory (gone at the end), shown with the keys from the
// controlling terminal. Standard input that is a terminal itself is refused
// (exit code 2); a signal while it is read ends with 128 + its number.
int ViewStandardInput();

}  // namespace morv::tool
