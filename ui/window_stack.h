// The window stack: up to 30 windows drawn over the screen and taken away in
// reverse order, each giving back exactly the cells it covered (shadow
// included) and the cursor of the window below.
//
// While a window is open the screen kit's text window is its interior, so
// ordinary text output stays inside it. Opening a 31st window is refused with
// "Too Many Windows!" on the standard text output; the caller is not told, and
// the close that goes with the refused open closes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "ui/screen_services.h"
#include "ui/window_drawing.h"

namespace morv {

struct WindowRec {
  std::uint8_t row = 1;
  std::uint8_t col = 1;
  std::uint8_t height = 25;       // frame included
  std::uint8_t outerHeight = 0;   // a panel's outer box; else the height as given
  std::uint8_t width = 80;
  std::uint8_t fillAttr = 0x07;
  std::uint8_t frameAttr = 0x07;
  std::uint8_t frame = 0;         // 0 none, 1-12 a style, 11 in a panel
  std::uint8_t shadow = wcNoShadow;
  std::uint8_t effect = wcPlain;
  std::uint8_t cursorX = 1;       // cursor in this window's interior, kept while
  std::uint8_t cursorY = 1;       // a window above it is open
};

inline constexpr int kMaxWindows = 30;

struct WindowStackRec {
  std::array<WindowRec, kMaxWindows + 1> windows{};  // 0 is the whole screen
  std::uint8_t count = 0;
  std::array<CellBuffer, kMaxWindows + 1> saved;     // the cells under windows 1..count
  int refused = 0;  // refused opens whose closes are still to come
};

extern WindowStackRec WindowStack;

inline const WindowRec& TopWindow() { return WindowStack.windows[WindowStack.count]; }

// Empties the stack; the root is the whole screen in the current text
// attribute. With clear, the text attribute becomes attr and the screen is
// cleared first.
void InitWindows(std::uint8_t attr, bool clear);

void OpenWindow(int row, int col, int height, int width, std::uint8_t fillAttr, std::uint8_t frameAttr,
                std::uint8_t frame, std::uint8_t shadow, std::uint8_t effect);
// A full-screen dialog frame: a sunken inner box (the window) inside a raised
// outer box one row higher and two columns wider on each side. The values
// are pulled onto the screen first.
void OpenPanel(std::int16_t row, std::int16_t col, std::int16_t height, std::int16_t width,
               std::int16_t outerHeight, std::uint8_t attr, std::uint8_t shadow, std::uint8_t effect);
// A window drawn as a bevel box with frame style 2-4 (others become 3).
void OpenBevelWindow(int row, int col, int height, int width, std::uint8_t fillAttr, std::uint8_t frameAttr,
                     std::uint8_t frame, std::uint8_t shadow, std::uint8_t effect, std::uint8_t bevel);

// The whole-screen window takes the screen's size again, after the screen
// was resized; with no window open it is the text window again too.
void FitRootWindow();

// Takes the top window away with its effect. Nothing when none is open.
void CloseWindow();
void CloseWindowQuick();
void CloseAllWindows();
void CloseAllWindowsQuick();
// Refills the top window's interior; cursor to its first cell.
void ClearWindow();
// The screen kit's text window becomes rec's interior.
void SetInnerWindow(const WindowRec& rec);

// Text on the top window's top border (or bottom for wcBottom), aligned
// wcLeft, wcRight or centred; shift 1 one row up, 2 one row down. Written
// as it is (no markup).
void WriteTitle(std::uint8_t edge, std::uint8_t align, std::uint8_t attr, std::string_view text);
void WriteTitleShifted(std::uint8_t edge, std::uint8_t align, int shift, std::uint8_t attr, std::string_view text);

// A one-line message window, left open for the caller to close.
void MessageBox(int row, int col, std::uint8_t fillAttr, std::uint8_t frameAttr, std::uint8_t textAttr,
                std::string_view text);
void CenteredMessageBox(std::uint8_t fillAttr, std::uint8_t frameAttr, std::uint8_t textAttr, std::string_view text);
// A window of several lines in the middle of the screen, each written as it
// is, left open for the caller to close. Lines longer than the screen's
// width allows are cut.
void CenteredTextBox(std::uint8_t fillAttr, std::uint8_t frameAttr, std::uint8_t textAttr,
                     std::span<const std::string_view> lines);

}  // namespace morv
