// The disk update program: its command line (--help, --version, nothing
// else) read before anything is written, then the start-up steps of every
// subsystem in their order, the update run, and the end through the exit
// chain.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/update_run.h"
#include "archive/library_change.h"
#include "errors/error_report.h"
#include "platform/build_version.h"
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

namespace {

// Exit codes: 0 done (also after Esc), 1 a fatal error, 2 a usage error, 3
// the run skipped entries whose target is no volume, 128 + N after signal N.
constexpr int kExitUsage = 2;
constexpr int kExitSkipped = 3;

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: morvupd [--help | --version]\n"
               "Installs the release this program carries into a snippet library: run it without\n"
               "arguments in a terminal of at least 80 x 25. It proposes the library directory\n"
               "(MORV, or a search), asks to confirm it, adds every new snippet and shows the\n"
               "release notes (NEWFOR.311).\n"
               "Exit codes: 0 done or stopped with Esc, 1 an error, 2 a usage error, 3 entries\n"
               "skipped (their target is not a volume), 128 + N after signal N.\n");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morv;
  // Any argument is read before anything is written or the screen is taken.
  if (argc > 1) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      Usage(stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("morvupd %s\n", std::string(BuildVersion()).c_str());
      return 0;
    }
    std::fprintf(stderr, "morvupd: unknown argument '%s'; it takes none but --help and --version\n", argv[1]);
    Usage(stderr);
    return kExitUsage;
  }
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
  const int code = RunUpdate();
  EndProgram(code == 0 && UpdateRun.merged.notAVolume > 0 ? kExitSkipped : code);
}
