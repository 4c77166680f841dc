#include "browse_command.h"

#include <iostream>

#include "errors/error_report.h"
#include "platform/dos_files.h"
#include "platform/printer_stream.h"
#include "platform/program_environment.h"
#include "platform/screen/exit_chain.h"
#include "platform/screen/screen_kit.h"
#include "reader/library_reader.h"
#include "settings/settings.h"
#include "text/file_names.h"
#include "tool_text.h"
#include "ui/keyboard.h"
#include "ui/pick_list.h"
#include "ui/recall_store.h"
#include "ui/window_stack.h"

namespace morv::tool {

int BrowseLibrary(const std::string& libraryDir) {
  PathStr directory;
  if (!libraryDir.empty()) {
    // Told before the terminal is taken, so that the reason stays readable.
    const dos::HostKind kind = dos::KindOfHostPath(libraryDir);
    if (kind != dos::HostKind::kDirectory) {
      std::cerr << "morv: " << Shown(libraryDir) << ": "
                << (kind == dos::HostKind::kMissing ? "Path not found" : "is not a directory; name the library's directory")
                << "\n";
      return kExitFault;
    }
    if (!DosPathOf(libraryDir, directory)) {
      std::cerr << "morv: " << Shown(libraryDir)
                << ": not on a mapped drive, or longer than 79 characters as a DOS path (see MORV_DRIVES)\n";
      return kExitFault;
    }
  }
  std::string whyNot;
  if (!StartTerminalScreen(whyNot)) {
    std::cerr << "morv: " << whyNot << "\n";
    return kExitFault;
  }
  // A break from outside ends the reader through the exit steps, the
  // terminal given back; the reader has nothing to finish or undo.
  SetBreakHandler([](int signal) { EndProgram(kExitSignalBase + signal); });
  // The reader has the whole terminal and follows its resizes.
  UseWholeDisplay(true);
  InitPrinterStream();
  InitWindows(0x07, true);
  InitKeyboard();
  StartErrorHandling();
  InitPickList();
  RecallInit();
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
  HiddenCursor();
  const int code = RunReader(directory);
  SettingsExit();
  StopScreenKit();
  return code;
}

}  // namespace morv::tool
