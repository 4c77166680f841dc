// The text viewer: a file shown in a window with a status line, over the
// line browser; its help window; and ViewFile, which runs a viewer over the
// whole screen until Esc (or q, F10) and gives the screen back as it was.
//
// The viewer owns its LineFile for its lifetime. Colours: A text, B window
// fill, C title, D status and message text, E status highlight.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/screen/screen_kit.h"
#include "viewer/line_browser.h"
#include "viewer/line_file.h"

namespace morv {

// The history list of the viewer's prompts (search texts).
inline constexpr int kViewerHistoryList = 1;

// The last text typed at a viewer prompt, offered at the next one (the
// whole run).
extern Str255 gLastPromptValue;

// The fixed help text, lines 1 to 20.
inline constexpr int kHelpLines = 20;
std::string_view HelpLine(int n);

class HelpBrowser : public LineBrowser {
 public:
  // Help line n, or empty.
  std::string GetLine(std::int64_t n) override;
};

struct ViewerColours {
  std::uint8_t a = 0x0F, b = 0x07, c = 0x0E, d = 0x0E, e = 0x0F;
};

class TextViewer : public LineBrowser {
 public:
  enum class Opened { Ready, Unreadable, NoMemory };

  // Opens the window and the file. Ready: the viewer browses, showing the
  // file as UTF-8 when it is UTF-8 with text beyond ASCII, else as code
  // page 437. Unreadable: the file error has been shown and acknowledged and
  // the viewer is closed again. NoMemory: "Big Problem" has been shown; the
  // window stays open. A viewer over the whole screen covers the screen
  // again after it was resized.
  Opened Init(std::string_view fileName, std::string_view title, std::uint32_t bufferSize, int left, int top,
              int right, int bottom, const ViewerColours& colours, bool framed);

  // A line the memory cannot hold ends the program as Init's lack of
  // memory does.
  std::string GetLine(std::int64_t n) override;
  void DrawStatus() override;
  void ShowHelp() override;
  Str255 Prompt(std::string_view caption) override;
  void Message(std::string_view text, bool beep) override;
  void ShowAnsi() override;
  void Relayout() override;
  // After a printer fault that was said, printing starts the printer
  // stream afresh: the user may have mended the printer.
  void BeginPrinting() override;
  // A printer fault is said once, with the DOS text of its error, and
  // print mode goes off.
  void CheckPrinter() override;

  // Closes the window and the file.
  void Done();

  // ESC "[" on one of the first 20 lines.
  bool HasAnsi();

  std::unique_ptr<LineFile> file;
  int statusRow = 25, statusCol = 1;
  ViewerColours colours;
  int ansiDelay = 50;
  bool framed = true;

 private:
  // Opens the window on the rectangle and works out the text area and the
  // status row.
  void Layout(int l, int t, int r, int b);

  Str255 title_;
  int askedLeft_ = 1, askedTop_ = 1, askedRight_ = 80, askedBottom_ = 25;
  bool wholeScreen_ = false;
  int windowRight_ = 80;
  bool windowOpen_ = false;
  bool printerFaultSaid_ = false;
};

// Shows the file until Esc, q or F10, the screen kept and given back. False
// when the file could not be read (its error shown and acknowledged). Ends
// the program with exit code 1 when the viewer cannot get its memory.
// The update run calls ViewFile("NEWFOR.311", "", 0Fh, 07h, 0Eh, 0Eh, 0Fh,
// 0, true); `reserved` is not used.
bool ViewFile(std::string_view fileName, std::string_view title, std::uint8_t a, std::uint8_t b, std::uint8_t c,
              std::uint8_t d, std::uint8_t e, std::uint8_t reserved, bool framed);

}  // namespace morv
