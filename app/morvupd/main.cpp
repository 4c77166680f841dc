// The disk update program: the start-up steps of every subsystem in their
// order, the update run, and the end through the exit chain.
#include <cstdio>
#include <string>

#include "app/update_run.h"
#include "archive/library_change.h"
#include "errors/error_report.h"
#include "platform/drive_configuration.h"
#include "platform/printer_stream.h"
#include "platform/program_environment.h"
#include "platform/screen/exit_chain.h"
#include "platform/screen/screen_kit.h"
#include "settings/settings.h"
#include "ui/keyboard.h"
#include "ui/pick_list.h"
#include "ui/recall_store.h"
#include "ui/window_stack.h"

int main() {
  using namespace morv;
  dos::InitDrives();
  std::string whyNot;
  if (!StartTerminalScreen(whyNot)) {
    std::fprintf(stderr, "morvupd: %s.\n", whyNot.c_str());
    return 1;
  }
  // A break from outside (SIGINT, SIGTERM, SIGHUP) arrives at a wait point,
  // never inside a volume rebuild (which a break stops and undoes), and ends
  // the program through its exit steps with 128 + the signal's number.
  SetBreakHandler([](int signal) { EndProgram(128 + signal); });
  // At every end the library's change ends too: what it staged and did not
  // commit goes, and its lock is given up.
  InstallExitStep(EndLibraryChange);
  InitPrinterStream();
  InitWindows(0x07, false);
  InitKeyboard();
  // The trap and the error report: a run-time error shows its box and ends
  // through the exit chain, like every other end.
  StartErrorHandling();
  InitPickList();
  RecallInit();
  SettingsStartup(ArgumentZero());
  EndProgram(RunUpdate());
}
