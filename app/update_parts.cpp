#include "app/update_parts.h"

#include "settings/settings.h"
#include "ui/line_input.h"

namespace morv {

std::uint8_t AskLibraryDirectory(PathStr& directory) {
  Str255 value(directory.view());
  std::uint8_t key = 0;
  InputLine(value, " Update MORV ", " MORV Files Path : ", ColourSlot(1), ColourSlot(7), ColourSlot(5),
            kEditUpperCase, -1, key);
  directory = value;
  return key;
}

UpdateRunParts ProgramUpdateParts() {
  UpdateRunParts parts;
  parts.askDirectory = AskLibraryDirectory;
  // The release notes: parts.viewReleaseNotes is where ViewFile("NEWFOR.311",
  // "", 0Fh, 07h, 0Eh, 0Eh, 0Fh, 0, true) goes once the viewer is part of
  // the program; until then the run ends as when the notes are absent.
  return parts;
}

}  // namespace morv
