#include "view_command.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "errors/error_report.h"
#include "platform/break_signals.h"
#include "platform/file_handle.h"
#include "platform/private_directory.h"
#include "platform/standard_input.h"
#include "platform/printer_stream.h"
#include "platform/screen/screen_kit.h"
#include "tool_report.h"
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

bool StartScreenCommand(bool keysFromTty) {
  std::string whyNot;
  if (!StartTerminalScreen(whyNot, keysFromTty)) {
    std::cerr << "morv: " << whyNot << "\n";
    return false;
  }
  // A screen command of the host's files has the whole terminal, and
  // follows it when it is resized; the update run keeps its 80 x 25 screen.
  UseWholeDisplay(true);
  // A signal ends the command as it ends every other: 128 + its number,
  // the terminal given back.
  SetBreakHandler([](int signal) {
    StopScreenKit();
    std::exit(kExitSignalBase + signal);
  });
  InitPrinterStream();
  InitWindows(0x07, true);
  InitKeyboard();
  StartErrorHandling();
  InitPickList();
  RecallInit();
  HiddenCursor();
  return true;
}

namespace {

constexpr dos::Handle kStandardOutput = 1;

// The DOS file written to standard output as it stands, as a pager does
// when its output is no terminal (a pipe or a file); the exit code.
int WriteToStandardOutput(const PathStr& dos, const std::string& shownName) {
  dos::File in;
  std::uint16_t rc = in.Open(dos, dos::kReadOnly);
  std::vector<std::uint8_t> block(256 * 1024);
  for (std::uint32_t got = 0; rc == 0;) {
    if ((rc = dos::Read(in.get(), block.data(), static_cast<std::uint32_t>(block.size()), got)) != 0 || got == 0)
      break;
    std::uint32_t written = 0;
    rc = dos::Write(kStandardOutput, block.data(), got, written);
    if (rc == 0 && written != got) rc = dos::kDiskWriteError;  // a short write: the disk is full
  }
  if (rc == 0) return kExitOk;
  std::cerr << "morv: " << Shown(shownName) << ": not written to standard output (" << Reason(rc) << ")\n";
  return kExitFault;
}

// Shows the DOS file on the whole terminal under the title until the user
// leaves; the exit code. With standard output no terminal, the file goes
// there as it stands and no screen is taken.
int ShowInViewer(const PathStr& dos, const std::string& shownName, const Str255& title, bool keysFromTty) {
  // The viewer's own check, made before the screen is taken, so that the
  // reason stays readable on the terminal.
  std::uint8_t probe[256];
  BlockFile f;
  if (f.Open(probe, sizeof probe, dos) != 0) {
    std::cerr << "morv: " << Shown(shownName) << ": " << f.ErrorText().view() << "\n";
    return kExitFault;
  }
  f.Close();

  if (!dos::StandardOutputIsTerminal()) return WriteToStandardOutput(dos, shownName);
  if (!StartScreenCommand(keysFromTty)) return kExitFault;
  const bool shown = ViewFile(dos, title, 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true);
  StopScreenKit();
  return shown ? kExitOk : kExitFault;
}

}  // namespace

int ViewTextFile(const std::string& file) {
  PathStr dos;
  if (!ResolveHostPath(file, dos)) return kExitFault;
  // Keys come from the terminal itself when standard input is redirected,
  // as a pager takes them.
  return ShowInViewer(dos, file, UpperCaseString(JustFileName(Cp437FromUtf8(file))),
                      !dos::StandardInputIsTerminal());
}

int ViewStandardInput() {
  if (dos::StandardInputIsTerminal()) {
    std::cerr << "morv: view -: standard input is the terminal; pipe a text into it (COMMAND | morv view -)\n";
    return kExitUsage;
  }
  InstallBreakHandlers();
  if (!dos::StandardOutputIsTerminal()) {
    // No screen to show it on: what comes in goes out as it stands.
    bool stopped = false;
    const std::uint16_t rc = dos::CopyStandardInput(kStandardOutput, stopped);
    if (stopped) return kExitSignalBase + TakeBreak();
    if (rc == dos::kOk) return kExitOk;
    std::cerr << "morv: view -: standard input not copied to standard output (" << Reason(rc) << ")\n";
    return kExitFault;
  }
  // The text is read whole first: the viewer counts its lines and jumps
  // about in it, which a pipe cannot do.
  // The copy goes at every end: a signal in the viewer ends the program
  // through exit.
  static const bool registered = std::atexit(dos::RemovePrivateDirectory) == 0;  // once per process
  (void)registered;
  PathStr dir;
  if (const std::uint16_t rc = dos::MakePrivateDirectory("morv-view", dir)) {
    std::cerr << "morv: view -: no directory for the text (" << Reason(rc) << ")\n";
    return kExitFault;
  }
  const PathStr copy = PathStr(AddBackslash(dir)) + "STDIN";
  int code = kExitFault;
  dos::Handle out = dos::kNoHandle;
  bool stopped = false;
  if (const std::uint16_t rc = dos::CreateNew(copy, out)) {
    std::cerr << "morv: view -: the text cannot be kept (" << Reason(rc) << ")\n";
  } else {
    const std::uint16_t read = dos::CopyStandardInput(out, stopped);
    dos::Close(out);
    if (read != dos::kOk)
      std::cerr << "morv: view -: standard input could not be read whole (" << Reason(read) << ")\n";
    else if (!stopped)
      code = ShowInViewer(copy, "view -", Str255("STANDARD INPUT"), true);
  }
  dos::RemovePrivateDirectory();
  if (stopped) {
    std::cerr << "morv: view -: stopped by a signal\n";
    return kExitSignalBase + TakeBreak();
  }
  return code;
}

}  // namespace morv::tool
