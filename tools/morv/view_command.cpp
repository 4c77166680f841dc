#include "view_command.h"

#include <cstdlib>
#include <iostream>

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

constexpr dos::Handle kStandardInput = 0;
constexpr dos::Handle kStandardOutput = 1;

// The DOS file written to standard output as it stands, as a pager does
// when its output is no terminal (a pipe or a file); the exit code.
int WriteToStandardOutput(const PathStr& dos, const std::string& shownName) {
  dos::File in;
  bool stopped = false;
  std::uint16_t rc = in.Open(dos, dos::kReadOnly);
  if (rc == 0) rc = dos::CopyStream(in.get(), kStandardOutput, stopped);
  if (stopped) return kExitSignalBase + TakeBreak();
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

// What a stream shown as a pager shows it is called in the words on
// standard error: its label ("view -", the file as given) and the source.
struct StreamNames {
  std::string label;
  std::string source;  // "standard input", "the text"
};

// Shows what the stream `in` brings (standard input, a FIFO, a device) as a
// pager does; the exit code. With standard output no terminal it is copied
// there as it comes; else it is read whole first, as the viewer counts its
// lines and jumps about in it, which a pipe cannot do.
int ViewStream(dos::Handle in, const StreamNames& names, const Str255& title, bool keysFromTty) {
  InstallBreakHandlers();
  const std::string& label = names.label;
  if (!dos::StandardOutputIsTerminal()) {
    bool stopped = false;
    const std::uint16_t rc = dos::CopyStream(in, kStandardOutput, stopped);
    if (stopped) return kExitSignalBase + TakeBreak();
    if (rc == dos::kOk) return kExitOk;
    std::cerr << "morv: " << label << ": " << names.source << " not copied to standard output (" << Reason(rc)
              << ")\n";
    return kExitFault;
  }
  // The copy goes at every end: a signal in the viewer ends the program
  // through exit.
  static const bool registered = std::atexit(dos::RemovePrivateDirectory) == 0;  // once per process
  (void)registered;
  PathStr dir;
  if (const std::uint16_t rc = dos::MakePrivateDirectory("morv-view", dir)) {
    std::cerr << "morv: " << label << ": no directory for the text (" << Reason(rc) << ")\n";
    return kExitFault;
  }
  const PathStr copy = PathStr(AddBackslash(dir)) + "STDIN";
  int code = kExitFault;
  dos::Handle out = dos::kNoHandle;
  bool stopped = false;
  if (const std::uint16_t rc = dos::CreateNew(copy, out)) {
    std::cerr << "morv: " << label << ": the text cannot be kept (" << Reason(rc) << ")\n";
  } else {
    const std::uint16_t read = dos::CopyStream(in, out, stopped);
    dos::Close(out);
    if (read != dos::kOk)
      std::cerr << "morv: " << label << ": " << names.source << " could not be read whole (" << Reason(read)
                << ")\n";
    else if (!stopped)
      code = ShowInViewer(copy, label, title, keysFromTty);
  }
  dos::RemovePrivateDirectory();
  if (stopped) {
    std::cerr << "morv: " << label << ": stopped by a signal\n";
    return kExitSignalBase + TakeBreak();
  }
  return code;
}

}  // namespace

int ViewTextFile(const std::string& file) {
  // Keys come from the terminal itself when standard input is redirected,
  // as a pager takes them.
  const bool keysFromTty = !dos::StandardInputIsTerminal();
  const Str255 title = UpperCaseString(JustFileName(Cp437FromUtf8(file)));
  // A FIFO or a device (a process substitution's /dev/fd/N, /dev/stdin)
  // is shown as a pipe into morv view - is, wherever it stands; a terminal
  // is not read as a text.
  if (const dos::HostKind kind = dos::KindOfHostPath(file);
      kind == dos::HostKind::kFifo || kind == dos::HostKind::kDevice) {
    dos::Handle in = dos::kNoHandle;
    if (dos::OpenHostStream(file, in) == dos::kOk) {
      const bool terminal = dos::IsTerminal(in);
      const int code = terminal ? kExitUsage : ViewStream(in, StreamNames{Shown(file), "the text"}, title, keysFromTty);
      dos::Close(in);
      if (terminal) std::cerr << "morv: " << Shown(file) << ": is a terminal, not a text\n";
      return code;
    }
  }
  PathStr dos;
  if (!ResolveHostPath(file, dos)) return kExitFault;
  return ShowInViewer(dos, file, title, keysFromTty);
}

int ViewStandardInput() {
  if (dos::StandardInputIsTerminal()) {
    std::cerr << "morv: view -: standard input is the terminal; pipe a text into it (COMMAND | morv view -)\n";
    return kExitUsage;
  }
  return ViewStream(kStandardInput, StreamNames{"view -", "standard input"}, Str255("STANDARD INPUT"), true);
}

}  // namespace morv::tool
