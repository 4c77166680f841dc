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
  return parts;
}

}  // namespace morv
