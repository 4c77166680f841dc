// morvscreen: opens the panel, the bevel window with its title, the gauge and
// a message box as the update run does, then shows the BIOS key word of each
// key pressed until Q ends it. F2 opens the input dialog with a history list
// (Down shows it), F3 a pick list of 20 items.
//
//   morvscreen [--font8] [--open FILE] [--divide-by N]
//
//   --font8         43 or 50 rows when the terminal has them
//   --open FILE     opens the DOS file FILE with checking on and shows its
//                   size: a file that cannot be opened is a run-time error,
//                   shown in the error report
//   --divide-by N   divides the number of entries by N: 0 is a division
//                   error, shown in the error report
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "errors/error_report.h"
#include "platform/dos_files.h"
#include "platform/screen/runtime_error_hook.h"
#include "platform/screen/screen_kit.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"
#include "ui/pick_list.h"
#include "ui/progress_gauge.h"
#include "ui/recall_store.h"
#include "ui/screen_services.h"
#include "text/string_ops.h"
#include "ui/window_stack.h"

namespace morv {
namespace {

// The CYAN colour set: window fill, message frame, gauge, titles, message text.
constexpr std::uint8_t kFill = 0x3F;
constexpr std::uint8_t kFrame = 0x3F;
constexpr std::uint8_t kGauge = 0x31;
constexpr std::uint8_t kTitle = 0x3F;
constexpr std::uint8_t kMessage = 0x3E;
constexpr std::uint8_t kInput = 0x1F;

constexpr int kHistoryList = 1;
constexpr int kPickItems = 20;
constexpr std::uint16_t kKeyWordF2 = 0x3C00;
constexpr std::uint16_t kKeyWordF3 = 0x3D00;

constexpr int kEntries = 282;

Str255 KeyName(std::uint16_t word) {
  struct Named {
    std::uint16_t word;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {0x4800, "Up"},        {0x5000, "Down"},          {0x4B00, "Left"},      {0x4D00, "Right"},
      {0x4700, "Home"},      {0x4F00, "End"},           {0x4900, "PgUp"},      {0x5100, "PgDn"},
      {0x5200, "Ins"},       {0x5300, "Del"},           {0x7300, "Ctrl-Left"}, {0x7400, "Ctrl-Right"},
      {0x1C0D, "Enter"},     {0x011B, "Esc"},           {0x0E08, "Backspace"}, {0x0F09, "Tab"},
      {0x0F00, "Shift-Tab"}, {0x4E2B, "Keypad +"},      {0x4A2D, "Keypad -"},  {0x3920, "Space"},
  };
  for (const auto& n : kNames) {
    if (n.word == word) return n.name;
  }
  const auto scan = static_cast<std::uint8_t>(word >> 8);
  const auto ch = static_cast<std::uint8_t>(word & 0xFF);
  if (scan >= 0x3B && scan <= 0x44 && ch == 0) return Str255("F") + IntToStr(scan - 0x3A, 1, false).view();
  if (ch == 0) {
    // Alt with a letter: the letter of that scan code.
    static constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr std::uint8_t kFirst[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
      const int i = scan - kFirst[r];
      if (i >= 0 && i < static_cast<int>(std::strlen(kRows[r]))) return Str255("Alt-") + kRows[r][i];
    }
    return "extended key";
  }
  if (ch < 0x20) return Str255("Ctrl-") + static_cast<char>('A' + ch - 1);
  return Str255("\"") + static_cast<char>(ch) + "\"";
}

std::string Hex(std::uint16_t value, std::uint8_t digits) { return HexWord(value, digits).str(); }

Str255 ExitKeyName(std::uint8_t key) {
  switch (key) {
    case kKeyEnter: return "Enter";
    case kKeyEsc: return "Esc";
    case kKeyDown: return "Down";
    default: return Str255(Hex(key, 2)) + "h";
  }
}

// The outcome of a dialog on the demo's status row.
void ShowOutcome(std::string_view text) { WriteAt(22, 5, kFill, PadRight(text, 72)); }

// The input dialog as the update run asks for the library directory, with
// history list 1: Down opens the values entered before.
void AskForPath(Str255& value) {
  std::uint8_t exitKey = 0;
  InputLine(value, " MORV Screen Demo ", " MORV Files Path : ", kFill, kInput, kTitle, kEditAsTyped, kHistoryList,
            exitKey);
  ShowOutcome(Str255("Input ended with ") + ExitKeyName(exitKey).view() + ": " + value.view());
}

void PickFromTwenty(int& choice) {
  const PickColours colours{kFill, kFrame, kTitle, ContrastAttr(kFill, kInput), 0x0F, 0x0F};
  const auto itemText = [](int item) { return Str255("Demo item ") + PadLeft(IntToStr(item, 1, false), 2).view(); };
  PickList(itemText, kPickItems, 26, 5, 54, 12, colours, " Pick List ", wcShadowLeft, kPickFrameBevel, choice);
  const char* how = PickExitCommand == kCmdSelect ? "Enter" : PickExitCommand == kCmdQuit ? "Esc" : "space";
  ShowOutcome(Str255("Pick list ended with ") + how + ": item " + IntToStr(choice, 1, false).view());
}

void ShowKey(std::uint16_t word, std::deque<std::uint16_t>& last) {
  const std::string line = "Key word ~" + Hex(word, 4) + "h~  code ~" + Hex(KeyCodeOf(word), 2) + "h~  " +
                           KeyName(word).str();
  WriteAt(16, 7, kFill, std::string(64, ' '));
  WriteHi(16, 7, kFill, kGauge, line);
  last.push_front(word);
  if (last.size() > 12) last.pop_back();
  std::string words = "Last keys:";
  for (auto w : last) {
    words += ' ';
    words += Hex(w, 4);
  }
  WriteAt(21, 5, kFill, PadRight(words, 72));
}

struct Options {
  bool font8 = false;
  const char* open = nullptr;
  bool divide = false;
  int divisor = 1;
};

// A division the processor does itself, so that a divisor of 0 raises the
// division error there.
__attribute__((noinline, no_sanitize("undefined"))) int Divide(int a, int b) {
  volatile int divisor = b;
  return a / divisor;
}

// The size of a DOS file, opened with checking on.
std::int32_t CheckedFileSize(std::string_view path) {
  dos::Handle handle = dos::kNoHandle;
  IoCheck(dos::Open(path, dos::kReadOnly, handle));
  std::int32_t size = 0;
  IoCheck(dos::FileSize(handle, size));
  IoCheck(dos::Close(handle));
  return size;
}

int Run(const Options& options) {
  std::string whyNot;
  if (!StartTerminalScreen(whyNot)) {
    std::fprintf(stderr, "morvscreen: %s.\n", whyNot.c_str());
    return 1;
  }
  if (options.font8) SetTextMode(kModeCO80 + kFont8x8);
  InitWindows(0x07, false);
  InitKeyboard();
  StartErrorHandling();

  HiddenCursor();
  SetTextAttr(0x07);
  ClearScreen();
  FillRect(1, 1, ScreenRows(), ScreenCols(), 0x07, 0xB1);

  OpenPanel(1, 1, ScreenRows(), ScreenCols(), ScreenRows(), kFill, wcNoShadow, wcExplode);
  WriteTitleShifted(wcTop, wcCentre, 1, kTitle, " MORV Screen Demo ");
  const char* intro[] = {
      "This shows the ~screen kit~ of the update program on your terminal:",
      "a ~panel~, a ~bevel window~ with its title, the ~gauge~ and a ~message box~.",
      "Then each key you press is shown as its ~BIOS key word~ and ~key code~.",
      "Press ~Q~ to end.  Shades: \xB0\xB1\xB2\xDB  Frames: \xDA\xC4\xBF \xC9\xCD\xBB \xD5\xCD\xB8",
      "~F2~ opens the input dialog (~Down~ shows its history), ~F3~ a pick list.",
  };
  for (int i = 0; i < 5; ++i) WriteHi(i + 4, 5, kGauge, kFill, intro[i]);

  OpenBevelWindow(15, 5, 5, 68, kFill, kFill, 3, wcShadowRight, wcExplode, wcLeft);
  WriteTitle(wcTop, wcCentre, kTitle, " Update MORV : DEMO.DDD ");
  EventTimer stopwatch;
  StartTimer(stopwatch);
  std::int16_t percent = 0;
  for (int done = 0; done <= kEntries; ++done) {
    const Str255 text = PadRight(IntToStr(done, 3, false), 4) + PadRight("ANSI.MRV  An entry of the demo", 58).view();
    WriteHi(16, 7, kFill, kGauge, text);
    WriteHi(16, 59, kFill, kGauge, Str255("Time : ") + ElapsedText(stopwatch).view());
    Gauge(17, 7, 64, kGauge, done, kEntries, percent);
    if (KeyIs(kKeyEsc)) break;
    Delay(3);
  }

  CenteredMessageBox(kFill, kFrame, kMessage, " Press keys to see their key words ");
  if (options.open != nullptr) {
    dos::InitDrives();
    const std::int32_t size = CheckedFileSize(options.open);
    WriteAt(20, 5, kFill, Str255(options.open) + " is " + IntToStr(size, 0, false).view() + " bytes long.");
  }
  if (options.divide) {
    WriteAt(20, 5, kFill, Str255(IntToStr(kEntries, 0, false)) + " / " + IntToStr(options.divisor, 0, false).view() +
                              " = " + IntToStr(Divide(kEntries, options.divisor), 0, false).view());
  }
  WriteAt(22, 5, kFill, "Ready.");
  RecallInit();
  RecallAdd(kHistoryList, "C:\\MORV");
  RecallAdd(kHistoryList, "D:\\SNIPPETS\\PASCAL");
  RecallAdd(kHistoryList, "/home/me/snippets");
  Str255 path = "C:\\MORV\\FILES";
  int choice = 12;
  std::deque<std::uint16_t> last;
  for (;;) {
    const std::uint16_t word = GetKeyWord();
    const auto ch = static_cast<char>(word & 0xFF);
    if (ch == 'q' || ch == 'Q') break;
    if (word == kKeyWordF2) {
      AskForPath(path);
    } else if (word == kKeyWordF3) {
      PickFromTwenty(choice);
    } else {
      ShowKey(word, last);
    }
  }

  CloseWindow();
  CloseWindow();
  CloseWindow();
  NormalCursor();
  StopScreenKit();
  return 0;
}

}  // namespace
}  // namespace morv

int main(int argc, char** argv) {
  morv::Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--font8") == 0) {
      options.font8 = true;
    } else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc) {
      options.open = argv[++i];
    } else if (std::strcmp(argv[i], "--divide-by") == 0 && i + 1 < argc) {
      options.divide = true;
      options.divisor = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: morvscreen [--font8] [--open FILE] [--divide-by N]\n");
      return 2;
    }
  }
  return morv::Run(options);
}
