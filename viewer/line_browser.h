// The scrolling window over numbered lines that the text viewer and the help
// window are made of: the text area, the top line and left column, the
// display flags and the search text; moves, the key loop, auto-scroll,
// forward search and the two ways of printing.
//
// Lines come from GetLine, fetched when they are drawn, searched or printed;
// nothing is cached here. Rows of the text area below the last line are
// drawn empty.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

inline constexpr std::uint8_t kKeyCtrlP = 0x10;

// The auto-scroll delay of every viewer of the run, in milliseconds (750
// at start; digit d while scrolling makes it (d + 1) * 150).
extern int gAutoScrollDelay;

class LineBrowser {
 public:
  LineBrowser() = default;
  virtual ~LineBrowser() = default;
  LineBrowser(const LineBrowser&) = delete;
  LineBrowser& operator=(const LineBrowser&) = delete;

  // The text area (absolute, inclusive), the text attribute and the number
  // of lines; top line 1, left column 1, flags off, no search text.
  void Init(int left, int top, int right, int bottom, std::uint8_t attr, std::int32_t lines);

  // ---- Virtual operations, in slot order ----
  virtual Str255 GetLine(std::int32_t n) = 0;
  // Row from 1; with print mode on, a row after the print-from row is also
  // printed, whole.
  virtual void DrawLine(int row);
  virtual void GoEnd();
  virtual void DrawStatus() {}
  virtual void ShowHelp() {}
  // The key loop: acts on command keys until another key comes, and
  // returns that key as read.
  virtual std::uint8_t Browse();
  virtual Str255 Prompt(std::string_view caption);
  virtual void Message(std::string_view text, bool beep);
  virtual void SearchNext();
  virtual void ShowAnsi();
  virtual void PrintAll();

  // ---- Moves ----
  void Redraw();
  void ClearRows();
  void ScrollDown();
  void ScrollUp();
  void ScrollLeft(int n);
  void ScrollRight(int n);
  void GoHome();
  void PageUp();
  void PageDown();
  void SetTop(std::int32_t n);
  void AutoScroll();

  // F and C: asks for the search text and searches.
  void AskAndSearch(std::uint8_t keyAsRead);
  // Acts on one key of the key loop; false when it is no command.
  bool Command(std::uint8_t keyAsRead);
  // P: switches print mode.
  void TogglePrint();

  int left = 1, top = 1, right = 80, bottom = 25;
  int rows = 25, columns = 80;
  std::int32_t topLine = 1;
  std::int32_t lineCount = 0;
  int leftColumn = 1;
  int printFromRow = 1;
  std::uint8_t textAttr = 0x07;
  bool hex = false, strip = false, print = false;
  ShortString<80> searchText;
  bool caseSensitive = false;
};

// The form-feed line that ends a printed page: 0Ch, CR, LF.
void PrintFormFeed();

}  // namespace morv
