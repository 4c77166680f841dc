// Where the screen kit's cells are shown and where its keys come from: the
// two interfaces and the cells they carry.
//
// Two of each, chosen once at start-up (screen_kit.h): the terminal
// (terminal_backend.h), drawn through the terminal's own control strings with
// only the changed cells sent and keys read from its input; and headless
// (headless_backend.h), where the cell buffer is all there is and keys come
// from a script - for tests. Nothing above platform/ knows which one runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace morv {

// The glyph of the right half of a character two cells wide; the left
// half holds the character.
inline constexpr char32_t kGlyphTail = 0x110000;

// One screen cell: a code page 437 character and its attribute. A cell may
// show a Unicode character instead (text shown as UTF-8): then `glyph` holds
// it and `ch` its code page 437 form, or '?' where there is none, for code
// that reads characters. A character two cells wide fills its cell and the
// next, which holds kGlyphTail.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  char32_t glyph = 0;  // 0: the cell shows `ch`
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The columns of the screen the program was made for; the rows are 25, 43
// or 50. A screen laid out on the whole display may be larger, up to the
// most a window record can hold.
inline constexpr int kScreenCols = 80;
inline constexpr int kMaxScreenCols = 255;
inline constexpr int kMaxScreenRows = 255;

// What the kit hands a backend at each wait point. The cells belong to the
// kit and are valid for the call only.
struct ScreenImage {
  const Cell* cells = nullptr;  // rows x cols, row after row
  int rows = 25;
  int cols = kScreenCols;
  bool blink = true;  // attribute bit 7: blink, or else a bright background
  bool mono = false;  // show attributes as monochrome
  int cursorRow = 1;  // absolute, from 1
  int cursorCol = 1;
  bool cursorVisible = true;
};

// What a backend can show.
struct DisplayFacts {
  int rows = 25;       // rows available, 25 to kMaxScreenRows (43 or 50 allow the 8-line font)
  bool colour = true;  // 8 colours or more, and NO_COLOR not set
  int cols = kScreenCols;  // columns available, 80 to kMaxScreenCols
};

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  // Also where a terminal notices that it was resized.
  virtual DisplayFacts Facts() const = 0;
  // Brings the display to `image`, sending only what differs from the
  // image shown last.
  virtual void Show(const ScreenImage& image) = 0;
  // The next Show sends every cell (after a change of the text mode).
  virtual void Invalidate() = 0;
  // The display asks to be drawn again (after a stop and continue, a resize
  // or Ctrl-L): the next wait point sends the image even when nothing in it
  // changed.
  virtual bool NeedsRepaint() const { return false; }
  virtual void Bell() = 0;
  // Gives the display back as it was found. Safe to call more than once;
  // Show afterwards takes the display again.
  virtual void Restore() = 0;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Appends the key words typed so far, without waiting.
  virtual void Poll(std::vector<std::uint16_t>& out) = 0;
  // Gives up the processor until a key may have come, for a short while at
  // most; appends what came.
  virtual void Idle(std::vector<std::uint16_t>& out) = 0;
  // Lets `ms` milliseconds pass, collecting keys on the way. Returns early
  // when a break is posted (break_signals.h).
  virtual void Sleep(int ms, std::vector<std::uint16_t>& out) = 0;
  // Drops everything typed and not yet collected.
  virtual void Discard() = 0;
};

// A screen and the key source that goes with it, as a backend hands them
// over; whoever holds them owns them (the kit, once started with them). The
// two may share one device underneath: each stays usable while the other
// lives or after it has gone.
struct ScreenBackends {
  std::unique_ptr<ScreenBackend> screen;
  std::unique_ptr<KeySource> keys;
};

}  // namespace morv
