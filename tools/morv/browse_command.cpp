#include "browse_command.h"

#include "platform/dos_files.h"
#include "platform/screen/screen_kit.h"
#include "reader/library_reader.h"
#include "settings/settings.h"
#include "tool_report.h"
#include "tool_text.h"
#include "view_command.h"
#include "ui/keyboard.h"
#include "ui/window_stack.h"

namespace morv::tool {

int BrowseLibrary(const std::string& libraryDir) {
  PathStr directory;
  if (!libraryDir.empty()) {
    // Told before the terminal is taken, so that the reason stays readable.
    if (const std::string why = NotALibraryDirectory(libraryDir); !why.empty()) return Fault(libraryDir, why);
    if (!ResolveHostPath(libraryDir, directory)) return kExitFault;
  }
  if (!StartScreenCommand()) return kExitFault;
  // The reader takes the settings as the update program has them, READER.INI
  // read when it is in the current directory, and never writes them back.
  SettingsStartup("MORV");
  ReadSettingsFileWhenPresent();
  if (directory.empty()) directory = Settings.libraryDirectory;
  if (directory.empty()) {
    // The update program's proposal, which may walk the whole drive: said
    // on the screen, and Esc stops it (the current directory is read then).
    CenteredMessageBox(ColourSlot(1), ColourSlot(2), ColourSlot(5), "Looking for the library .. Esc stops");
    ProposeLibraryDirectory(directory, [](std::string_view) {
      std::uint16_t word = 0;
      while (ReadKeyIfAny(word))
        if ((word & 0xFF) == 0x1B) return false;
      return true;
    });
    CloseWindowQuick();
  }
  const int code = RunReader(directory);
  SettingsExit();
  StopScreenKit();
  return code;
}

}  // namespace morv::tool
