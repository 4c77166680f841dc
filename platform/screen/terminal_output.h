// Turning the cell buffer into terminal output.
//
// TerminalCodes holds the control strings of the terminal, worked out once
// (from its terminfo description, or the ANSI strings nearly every terminal
// understands). FrameComposer keeps what the terminal shows and writes only
// the cells that differ from it: a cursor move at the start of each run of
// changed cells, a change of colours only where the attribute changes, and
// each character as the UTF-8 bytes of its glyph. A character two cells
// wide is sent once for both of its cells; after it (and after the emoji,
// whose width terminals disagree on) the next cell gets a cursor move of
// its own, so that a terminal that counts it otherwise is put right.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/key_input.h"
#include "platform/screen/screen_backend.h"

namespace morv {

struct TerminalCodes {
  int colours = 16;          // below 8: monochrome
  bool eatsNewline = true;   // writing the last column does not scroll
  std::string reset;         // all attributes off
  std::string bold, blink, reverse;
  std::array<std::string, 16> fore, back;  // ANSI colour numbers 0-15
  std::string clear;
  std::string hideCursor, showCursor;
  std::string bell;
  // Alternate screen, keypad and cursor keys in application mode, and the
  // mouse reporting of xterm (button presses, the wheel among them, in its
  // SGR form); leaving switches all of it off again.
  std::string enterScreen;
  std::string leaveScreen;
  std::string cursorAddress;      // the terminfo cup string; empty: the ANSI form
  std::vector<KeySequence> keys;  // the key strings the terminal names
};

// xterm's mouse reporting on and off: presses in the SGR form (ESC [ < ...).
inline constexpr std::string_view kMouseReportingOn = "\033[?1000h\033[?1006h";
inline constexpr std::string_view kMouseReportingOff = "\033[?1006l\033[?1000l";

// The string that puts the cursor on row r, column c (from 0).
std::string CursorMove(const TerminalCodes& codes, int r, int c);

// A terminfo string without its padding markers ("$<5>", "$<2*/>"): the
// delays they ask for are for real serial terminals, and written as they
// are they would show as text.
std::string WithoutPadding(std::string_view s);

// The ANSI strings, 16 colours.
TerminalCodes AnsiTerminalCodes();

// The description of TERM for the terminal on `fd`; what it lacks is taken
// from the ANSI strings (all of it for an unknown TERM).
TerminalCodes LoadTerminalCodes(int fd);

class FrameComposer {
 public:
  explicit FrameComposer(TerminalCodes codes);

  // The next Compose clears the terminal and sends every cell.
  void Invalidate() { invalid_ = true; }
  // Never write the bottom-right cell: for a terminal of exactly the
  // screen's size that scrolls when its last cell is written.
  void SetProtectLastCell(bool on) { protectLastCell_ = on; }

  // Appends to `out` what brings the terminal from the image shown last to
  // `image`; nothing when they are the same. Returns the cells sent.
  int Compose(const ScreenImage& image, std::string& out);

  const TerminalCodes& Codes() const { return codes_; }

 private:
  const std::string& Pen(std::uint8_t attr, bool blink, bool mono) const {
    return pens_[(mono ? 2 : 0) + (blink ? 1 : 0)][attr];
  }

  // The cursor move to cell i of the screen shown, made when first needed.
  const std::string& Move(int i);

  TerminalCodes codes_;
  std::array<std::array<std::string, 256>, 4> pens_;
  std::vector<Cell> shown_;
  std::vector<bool> known_;
  std::vector<std::string> moves_;
  int shownRows_ = -1;
  int shownCols_ = -1;
  bool shownBlink_ = true;
  bool shownMono_ = false;
  int pen_ = -1;  // attribute of the terminal's pen (mode index * 256 + attr), -1 unknown
  int cursorRow_ = -1;
  int cursorCol_ = -1;
  int cursorShown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  bool invalid_ = true;
  bool protectLastCell_ = false;
};

}  // namespace morv
