// The scrolling window over numbered lines that the text viewer and the help
// window are made of: the text area, the top line and left column, the
// display flags and the search text; moves, the key loop, auto-scroll,
// search in both directions and the two ways of printing.
//
// Lines come from GetLine, fetched when they are drawn, searched or printed;
// nothing is cached here. Rows of the text area below the last line are
// drawn empty. Lines are whole: the left column goes as far right as the
// widest line shown needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

inline constexpr std::uint8_t kKeyCtrlP = 0x10;
inline constexpr std::uint8_t kKeyF10 = 0xC4;

// A notch of the mouse wheel scrolls this many lines.
inline constexpr int kWheelLines = 3;

// The auto-scroll delay of every viewer of the run, in milliseconds (750
// at start; digit d while scrolling makes it (d + 1) * 150).
extern int gAutoScrollDelay;

// Where the last search found its text: the line and the columns of the
// text in the line's displayed form. Line 0: nothing found (or the display
// changed since, so that the columns no longer hold).
struct FoundText {
  std::int64_t line = 0;
  std::int64_t column = 0;  // from 1
  std::int64_t length = 0;
};

class LineBrowser {
 public:
  LineBrowser() = default;
  virtual ~LineBrowser() = default;
  LineBrowser(const LineBrowser&) = delete;
  LineBrowser& operator=(const LineBrowser&) = delete;

  // The text area (absolute, inclusive), the text attribute and the number
  // of lines; top line 1, left column 1, flags off, no search text.
  void Init(int left, int top, int right, int bottom, std::uint8_t attr, std::int64_t lines);

  // ---- Virtual operations, in slot order ----
  virtual std::string GetLine(std::int64_t n) = 0;
  // Row from 1; with print mode on, a row after the print-from row is also
  // printed, whole. Found text on the row is shown marked.
  virtual void DrawLine(int row);
  virtual void GoEnd();
  virtual void DrawStatus() {}
  virtual void ShowHelp() {}
  // The key loop: acts on command keys (and the mouse wheel) until another
  // key comes, and returns that key as read.
  virtual std::uint8_t Browse();
  virtual Str255 Prompt(std::string_view caption);
  virtual void Message(std::string_view text, bool beep);
  // Searches on from the text found last, or from the line after (before)
  // the top line, in the direction of the last search.
  virtual void SearchNext();
  virtual void ShowAnsi();
  virtual void PrintAll();
  // The screen changed its size: the browser lays itself out again.
  virtual void Relayout() {}
  // Printing is about to begin (print mode on, Ctrl-P).
  virtual void BeginPrinting() {}
  // After every command: says a printer fault that came, if any.
  virtual void CheckPrinter() {}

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
  void SetTop(std::int64_t n);
  void AutoScroll();

  // F, C, / and ?: asks for the search text and searches; ? backward, the
  // others forward, C with regard to letter case.
  void AskAndSearch(std::uint8_t keyAsRead);
  // Acts on one key of the key loop; false when it is no command.
  bool Command(std::uint8_t keyAsRead);
  // P: switches print mode.
  void TogglePrint();
  // Line `line` at the top (as far as the end allows); with `text`, its
  // first occurrence on that line or after it found and marked as F would
  // find it, letter case ignored, and N going on from there. False when no
  // such line holds it (nothing marked, nothing said).
  bool GoToText(std::int64_t line, std::string_view text);

  int left = 1, top = 1, right = 80, bottom = 25;
  int rows = 25, columns = 80;
  std::int64_t topLine = 1;
  std::int64_t lineCount = 0;
  std::int64_t leftColumn = 1;
  int printFromRow = 1;
  std::uint8_t textAttr = 0x07;
  bool hex = false, strip = false, print = false;
  // Lines are UTF-8, not code page 437 (hex mode shows bytes either way).
  bool utf8 = false;
  ShortString<80> searchText;
  bool caseSensitive = false;
  bool searchBackward = false;
  FoundText found;

 protected:
  // The encoding lines are shown in now.
  bool Utf8Shown() const { return utf8 && !hex; }
  // The attribute of found text: the text attribute's colours exchanged.
  std::uint8_t MarkAttr() const;
  // Waits for a key word; false when the screen was resized meanwhile.
  bool WaitForKey(std::uint16_t& word);
  // The screen's resizes (ScreenResizeCount) the browser was laid out for:
  // taken by whoever lays it out, before laying it out.
  std::uint32_t seenResizes_ = 0;

 private:
  void FoundAt(std::int64_t line, std::size_t index);
  // The text searched for from now on: at most 80 characters, upper-cased
  // unless the case counts; nothing found yet.
  void SetSearch(std::string_view text, bool caseCounts, bool backward);
  // The first line from `first` on (from `from` in it) that holds the
  // search text, as the screen shows the lines; its index there, or false.
  bool FindForward(std::int64_t first, std::size_t from, std::int64_t& line, std::size_t& index);
  // A display flag switched (strip, hex, UTF-8): found text no longer
  // stands in the same columns, and everything is drawn again.
  void SwitchForm(bool& flag, bool statusFirst);
  std::int64_t widestShown_ = 0;  // the columns of the widest line of the last redraw
};

// The form-feed line that ends a printed page: 0Ch, CR, LF.
void PrintFormFeed();

}  // namespace morv
