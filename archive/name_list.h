// Lists of file names and DOS-style patterns (????????.???, *.PAS, C:\TMP\*.*).
//
// A name is stored split into its directory (through the last '\' or ':'),
// its name (up to the first '.') and its extension (without the dot), all
// upper-cased; '/' counts as '\'. The list reports failures to its caller
// (false or a MessageCode) and touches no other state.
#pragma once

#include <string_view>
#include <vector>

#include "archive/message_code.h"
#include "platform/short_string.h"

namespace morv {

struct NameNode {
  ShortString<67> directory;  // with its final '\' or ':'; empty when none
  ShortString<8> name;        // may hold '?' in a pattern
  ShortString<4> extension;   // without the dot; may hold '?' in a pattern
};

struct NameList {
  std::vector<NameNode> nodes;
};

void InitNameList(NameList& list);
void FreeNameList(NameList& list);

// Pattern form: an empty name becomes "????????", an empty extension "???",
// a lone "." no extension at all; '*' turns the rest of its part into '?'.
// False when memory is short (the list is unchanged then).
bool AddPattern(std::string_view name, NameList& list);
// Plain form: the parts as they are. False when memory is short.
bool AddName(std::string_view name, NameList& list);

// True when the list is empty or one pattern matches: '?' matches any
// character or none, other characters must be equal, and a pattern without a
// directory accepts any directory.
bool MatchNameList(std::string_view name, const NameList& list);

// Orders the nodes by directory, then name, then extension (byte order).
void SortNameList(NameList& list);

// Appends to `files` every normal file (read-only and archive files, not
// hidden or system ones) that each pattern finds, in directory-search order.
// Returns 0, or stops with 2 at the first pattern that finds nothing, with
// the search's code when a pattern's directory cannot be searched, or with 8
// when memory is short (`files` is emptied then). The current directory is
// never changed.
MessageCode ExpandNameList(const NameList& patterns, NameList& files);

// The parts of a name as the list splits it (no upper-casing): directory,
// name, and the extension without its dot.
void SplitNameParts(std::string_view name, NameNode& parts);
// directory + name, then "." + extension when there is one.
PathStr JoinNameParts(const NameNode& parts);

}  // namespace morv
