#include "archive/rebuild_names.h"

#include "platform/critical_section.h"
#include "platform/dos_files.h"
#include "text/file_names.h"
#include "text/string_ops.h"

namespace morv {

RebuildNames RebuildNamesOf(std::string_view volumeName) {
  const PathStr name(volumeName);
  const std::size_t delim = name.view().find_last_of("\\:");
  const std::size_t baseStart = delim == std::string_view::npos ? 0 : delim + 1;
  const std::string_view dir = name.view().substr(0, baseStart);
  const std::string_view base = name.view().substr(baseStart).substr(0, name.view().substr(baseStart).find('.'));
  const ShortString<8> b(base);
  RebuildNames n;
  n.backup = PathStr(dir) + b.view() + ".)1(";
  n.temporary = PathStr(dir) + b.view() + ".)2(";
  n.excludedBackup = UpperCaseString(PathStr(b) + ".)1(");
  n.excludedTemporary = UpperCaseString(PathStr(b) + ".)2(");
  return n;
}

void RecoverInterruptedRebuild(std::string_view volumeName) {
  const PathStr name(volumeName);
  const RebuildNames n = RebuildNamesOf(name);
  // Putting a volume back is not cut in the middle by a break.
  const CriticalSection critical;
  // Whether the volume is there is asked again only after a change.
  bool present = FileExists(name);
  if (!present && FileExists(n.backup)) {
    dos::Rename(n.backup, name);
    present = FileExists(name);
  }
  // A temporary file is never the only copy of anything: while it was
  // written the volume or its backup held every entry (or, for a volume being
  // made, there was no volume yet).
  if (FileExists(n.temporary)) {
    dos::Erase(n.temporary);
    present = FileExists(name);
  }
  // Beside a volume that is whole, with its trailer, a backup is stale: the
  // rebuild that made it ended after the new volume took the name.
  if (present && FileExists(n.backup)) dos::Erase(n.backup);
}

}  // namespace morv
