// Clearing away the scratch directories an interrupted merge left in the
// library.
//
// The merge writes each snippet into a directory of its own inside the
// library (MORV$001.TMP, MORV$002.TMP, ...) and removes it at its end. A run
// killed in the middle leaves it there, holding at most the copy of one
// snippet whose original is still in the data file: never the only copy of
// anything, so it may simply go.
#pragma once

#include <string_view>

namespace morv {

// Removes every MORV$nnn.TMP directory of the library that holds nothing but
// snippet files of the merge's naming (four or more digits, ".PAS"); a
// directory with anything else in it is left as it is. The number removed.
int RemoveLeftScratchDirectories(std::string_view libraryDirectory);

}  // namespace morv
