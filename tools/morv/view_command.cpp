#include "view_command.h"

#include <iostream>

#include "errors/error_report.h"
#include "platform/printer_stream.h"
#include "platform/screen/screen_kit.h"
#include "tool_text.h"
#include "ui/keyboard.h"
#include "ui/pick_list.h"
#include "ui/recall_store.h"
#include "text/file_names.h"
#include "text/string_ops.h"
#include "ui/window_stack.h"
#include "viewer/block_file.h"
#include "viewer/text_viewer.h"

namespace morv::tool {

int ViewTextFile(const std::string& file) {
  PathStr dos;
  if (!DosPathOf(file, dos)) {
    std::cerr << "morv: " << file
              << ": not on a mapped drive, or longer than 79 characters as a DOS path (see MORV_DRIVES)\n";
    return kExitFault;
  }
  // The viewer's own check, made before the screen is taken, so that the
  // reason stays readable on the terminal.
  std::uint8_t probe[256];
  BlockFile f;
  if (f.Open(probe, sizeof probe, dos) != 0) {
    std::cerr << "morv: " << file << ": " << f.ErrorText().view() << "\n";
    return kExitFault;
  }
  f.Close();

  std::string whyNot;
  if (!StartTerminalScreen(whyNot)) {
    std::cerr << "morv: " << whyNot << "\n";
    return kExitFault;
  }
  // A viewer of the host's files has the whole terminal, and follows it
  // when it is resized; the update run keeps its 80 x 25 screen.
  UseWholeDisplay(true);
  InitPrinterStream();
  InitWindows(0x07, true);
  InitKeyboard();
  StartErrorHandling();
  InitPickList();
  RecallInit();
  HiddenCursor();
  const Str255 title = UpperCaseString(JustFileName(Cp437FromUtf8(file)));
  const bool shown = ViewFile(dos, title, 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true);
  StopScreenKit();
  return shown ? kExitOk : kExitFault;
}

}  // namespace morv::tool
