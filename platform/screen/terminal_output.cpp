/*
 * Builds the terminal's control strings and turns screen images into the shortest needed stream of
 * them. The constructor works out a pen string for every attribute and mode, so Compose only looks
 * them up. Compose compares each image with shown_, trusting an entry only where known_ is set,
 * and first marks the neighbours of changed wide characters, then sends cells, then settles the
 * cursor. Its remembered state holds only if the caller writes all of `out` to the terminal; after
 * other output to the screen, Invalidate has to be called.
 */
#include "platform/screen/terminal_output.h"

#include <string_view>
#include <utility>

#include "platform/cp437_unicode.h"
#include "platform/unicode_text.h"

namespace morv {
namespace {

// PC colour order (blue = 1, red = 4) to ANSI colour order (red = 1, blue = 4).
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Every pen starts with the reset string, so it gives the same look whatever pen came before it.
std::string BuildPen(const TerminalCodes& codes, std::uint8_t attr, bool blink, bool mono) {
  const int fore = attr & 0x0F;
  int back = (attr >> 4) & 0x07;
  const bool bit7 = (attr & 0x80) != 0;
  std::string pen = codes.reset;
  if (mono || codes.colours < 8) {
    if (fore & 8) pen += codes.bold;
    if (bit7 && blink) pen += codes.blink;
    // Without colours any background other than black shows as reverse: 0x70 and 0x10 look alike.
    if (back != 0 || (bit7 && !blink)) pen += codes.reverse;
    return pen;
  }
  if (bit7 && blink) pen += codes.blink;
  // Attribute 0x9E with blinking off and 16 colours: back is 1 + 8 = 9, which maps to ANSI 4 + 8 =
  // 12, and fore 14 maps to 3 + 8 = 11.
  if (bit7 && !blink) back += 8;  // bright background while blinking is off
  const bool sixteen = codes.colours >= 16;
  const int f = kPcToAnsi[fore & 7] + ((fore & 8) && sixteen ? 8 : 0);
  const int b = kPcToAnsi[back & 7] + ((back & 8) && sixteen ? 8 : 0);
  // With 8 colours a bright foreground is its dark colour in bold; a bright background falls back
  // to the dark one.
  if ((fore & 8) && !sixteen) pen += codes.bold;
  pen += codes.fore[f];
  pen += codes.back[b];
  return pen;
}

}  // namespace

std::string WithoutPadding(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      // "$<" digits, an optional "." and digit, then "*" and "/" in any order, ">".
      std::size_t j = i + 2;
      bool digits = false;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) {
        digits = digits || s[j] != '.';
        ++j;
      }
      while (j < s.size() && (s[j] == '*' || s[j] == '/')) ++j;
      // Only a complete marker is dropped: "a$<5/>b" becomes "ab", while "$<>" or an unclosed
      // "$<5" is copied as text.
      if (digits && j < s.size() && s[j] == '>') {
        i = j + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

TerminalCodes AnsiTerminalCodes() {
  TerminalCodes c;
  c.colours = 16;
  c.eatsNewline = true;
  c.reset = "\033[0m";
  c.bold = "\033[1m";
  c.blink = "\033[5m";
  c.reverse = "\033[7m";
  // Dark colours are codes 30-37 and 40-47, the bright ones 90-97 and 100-107.
  for (int i = 0; i < 8; ++i) {
    c.fore[i] = "\033[3" + std::to_string(i) + "m";
    c.back[i] = "\033[4" + std::to_string(i) + "m";
    c.fore[i + 8] = "\033[9" + std::to_string(i) + "m";
    c.back[i + 8] = "\033[10" + std::to_string(i) + "m";
  }
  c.clear = "\033[H\033[2J";
  c.hideCursor = "\033[?25l";
  c.showCursor = "\033[?25h";
  c.bell = "\a";
  c.enterScreen = "\033[?1049h\033[?1h\033=" + std::string(kMouseReportingOn);
  c.leaveScreen = std::string(kMouseReportingOff) + "\033[?1l\033>\033[?1049l";
  return c;
}

FrameComposer::FrameComposer(TerminalCodes codes) : codes_(std::move(codes)) {
  // Bit 0 of the mode is blink and bit 1 is mono. Pen and Compose number the modes the same way
  // and must change together with this.
  for (int mode = 0; mode < 4; ++mode) {
    for (int a = 0; a < 256; ++a) {
      pens_[mode][a] = BuildPen(codes_, static_cast<std::uint8_t>(a), (mode & 1) != 0, (mode & 2) != 0);
    }
  }
}

// A cached move depends on the width: with 80 columns cell 165 is row 2, column 5. Compose
// therefore sets shownCols_ and empties the cache before it asks for a move on a new width.
const std::string& FrameComposer::Move(int i) {
  std::string& move = moves_[static_cast<std::size_t>(i)];
  if (move.empty()) move = CursorMove(codes_, i / shownCols_, i % shownCols_);
  return move;
}

namespace {

bool IsTail(const Cell& c) { return c.glyph == kGlyphTail; }

}  // namespace

int FrameComposer::Compose(const ScreenImage& image, std::string& out) {
  const int rows = image.rows;
  const int cols = image.cols;
  const int cells = rows * cols;
  if (invalid_ || rows != shownRows_ || cols != shownCols_) {
    out += codes_.reset;
    out += codes_.clear;
    // A plain repaint or a change that keeps width and cell count leaves the cached moves valid,
    // so they are not built again.
    if (cols != shownCols_ || static_cast<int>(shown_.size()) != cells) {
      shown_.assign(static_cast<std::size_t>(cells), Cell{});
      moves_.assign(static_cast<std::size_t>(cells), std::string());
    }
    // Nothing counts as known after the clear, so blank cells are sent too and get their own
    // colours.
    known_.assign(static_cast<std::size_t>(cells), false);
    pen_ = -1;
    cursorRow_ = cursorCol_ = -1;
    cursorShown_ = -1;
    shownRows_ = rows;
    shownCols_ = cols;
    invalid_ = false;
  }
  if (image.blink != shownBlink_ || image.mono != shownMono_) {
    // The same attribute looks different now: send every cell again.
    known_.assign(known_.size(), false);
    shownBlink_ = image.blink;
    shownMono_ = image.mono;
    pen_ = -1;
  }
  // A change to either half of a character two cells wide, as it is now or
  // as it was shown, sends the cells on both sides of it again.
  for (int i = 0; i < cells; ++i) {
    const Cell& cell = image.cells[i];
    if (known_[i] && shown_[i] == cell) continue;
    const int col = i % cols;
    if (col > 0 && (IsTail(cell) || (known_[i] && IsTail(shown_[i])))) known_[i - 1] = false;
    // Cell i + 1 is still ahead in this loop, so the mark makes it count as changed there and can
    // carry on to the right. The cell to the left, already passed, is only picked up by the
    // sending loop.
    if (col + 1 < cols && (IsTail(image.cells[i + 1]) || IsTail(shown_[i + 1]))) known_[i + 1] = false;
  }
  const int mode = (image.mono ? 2 : 0) + (image.blink ? 1 : 0);
  int sent = 0;
  int next = -1;  // the index the terminal's cursor stands on after the last cell, -1 unsure
  for (int i = 0; i < cells; ++i) {
    Cell cell = image.cells[i];
    if (known_[i] && shown_[i] == cell) continue;
    // The skipped cell stays unknown, so it is sent as soon as the protection is lifted.
    if (protectLastCell_ && i == cells - 1) continue;
    const int col = i % cols;
    const bool glyph = cell.glyph != 0 && !IsTail(cell);
    const bool wide = glyph && col + 1 < cols && IsTail(image.cells[i + 1]);
    // A wide character without its right half would push the cells after
    // it: its code page form stands in for it.
    if (glyph && !wide && GlyphWidth(cell.glyph) != 1) cell = Cell{cell.ch, cell.attr};
    // Each row starts with a move of its own, since terminals differ on where the cursor stands
    // after the last column.
    if (i != next || col == 0) out += Move(i);
    const int pen = mode * 256 + cell.attr;
    if (pen != pen_) {
      out += Pen(cell.attr, image.blink, image.mono);
      pen_ = pen;
    }
    shown_[i] = image.cells[i];
    known_[i] = true;
    next = i + 1;
    ++sent;
    if (IsTail(cell)) {
      // The right half of a character whose left half is not there.
      out += ' ';
    } else if (cell.glyph == 0) {
      out += Cp437ToUtf8(cell.ch);
    } else {
      AppendUtf8(out, cell.glyph);
      if (wide) {
        // One character has filled both cells, so the right half is recorded here and skipped by
        // the extra step of i.
        shown_[i + 1] = image.cells[i + 1];
        known_[i + 1] = true;
        ++i;
      }
      if (wide || cell.glyph >= 0x1F000) next = -1;
    }
  }
  // The image counts cursor positions from 1; row 1, column 1 is cell 0. A position outside the
  // image hides the cursor.
  const bool visible = image.cursorVisible && image.cursorRow >= 1 && image.cursorRow <= rows &&
                       image.cursorCol >= 1 && image.cursorCol <= cols;
  if (visible) {
    // Sending cells has moved the terminal's cursor, so it must be put back even if its wanted
    // position is the same.
    if (sent > 0 || image.cursorRow != cursorRow_ || image.cursorCol != cursorCol_ || cursorShown_ != 1) {
      out += Move((image.cursorRow - 1) * cols + (image.cursorCol - 1));
      cursorRow_ = image.cursorRow;
      cursorCol_ = image.cursorCol;
    }
    if (cursorShown_ != 1) out += codes_.showCursor;
    cursorShown_ = 1;
  } else {
    if (sent > 0) cursorRow_ = cursorCol_ = -1;
    if (cursorShown_ != 0) out += codes_.hideCursor;
    cursorShown_ = 0;
  }
  return sent;
}

}  // namespace morv
