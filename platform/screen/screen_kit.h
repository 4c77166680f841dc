// The text-screen kit: a cell buffer of ScreenCols x ScreenRows code page 437
// characters and attributes, with the operations the user interface is built
// on - text window and cursor, text attribute, blink switch, text modes,
// string writes, attribute changes, cell moves, the BIOS scroll, delay,
// sound, idle, keys and the standard text output (plain or ANSI).
//
// The screen is 80 columns by 25, 43 or 50 rows, the screen the program was
// made for, unless it is laid out on the whole display (UseWholeDisplay):
// then it has as many columns and rows as the display, at least 80 x 25,
// and follows the display when it is resized.
//
// All coordinates are absolute rows and columns counted from 1 unless said
// otherwise. Writes change the buffer only; the display (terminal or
// headless, screen_backend.h) is brought up to date at the wait points: a key
// wait or poll, a delay, an idle call. A write that runs past the end of a
// row continues on the next row; nothing is written past the last cell or
// before the first.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/headless_backend.h"
#include "platform/screen/screen_backend.h"

namespace morv {

// Text modes: the BIOS mode number, plus kFont8x8 for the 8-line font (43 or
// 50 rows, as many as the display has).
inline constexpr int kModeBW80 = 2;
inline constexpr int kModeCO80 = 3;
inline constexpr int kModeMono = 7;
inline constexpr int kFont8x8 = 256;

struct TextWindow {
  int left = 1, top = 1, right = kScreenCols, bottom = 25;
};

// The ANSI interpreter of the standard text output.
struct AnsiState {
  enum class Phase { Text, Escape, Csi } phase = Phase::Text;
  std::array<int, 16> params{};
  int count = 0;        // parameters begun
  bool private_ = false;  // a byte other than digits and ';' came
  int fore = 7, back = 0;
  bool bold = false, blink = false, reverse = false, conceal = false;
  int savedX = 1, savedY = 1;  // window-relative
};

using BreakHandler = void (*)(int signal);

// The kit's one record.
struct ScreenKitState {
  std::vector<Cell> cells = std::vector<Cell>(25 * kScreenCols);  // rows x cols
  int rows = 25;
  int cols = kScreenCols;
  bool wholeDisplay = false;  // the size follows the display's
  // The changes of size since the process began; each piece of code that
  // lays out what it shows keeps the count it last laid out for.
  std::uint32_t resizes = 0;
  TextWindow window;
  int cursorRow = 1, cursorCol = 1;  // the hardware cursor
  std::uint16_t cursorShape = 0x0607;  // start scan line in the high byte; bit 13 set: hidden
  std::uint8_t textAttr = 0x07;
  bool blink = true;
  int videoMode = kModeCO80;
  bool font8 = false;
  bool colour = true;
  bool monoMapping = false;
  bool retraceWait = false;
  bool biosScroll = true;
  bool checkBreak = true;
  bool ansiOutput = false;
  AnsiState ansi;
  std::deque<std::uint16_t> keyBuffer;  // typed, not yet read
  bool wheelWanted = false;             // reads give wheel words instead of dropping them
  bool changed = true;                  // something to show at the next wait point
  BreakHandler onBreak = nullptr;
  std::unique_ptr<ScreenBackend> screen;
  std::unique_ptr<KeySource> keys;
  // /dev/tty, opened for the keys when standard input brings a text; kept
  // open for the process, as the backends read from it (-1: not open).
  int keysTty = -1;
};

// ---- Start-up --------------------------------------------------------------

// Takes the backends and starts in 80 x 25 (mode 3, or 7 on a display
// without colours), blank, attribute 07h, blinking on. A kit started before
// is replaced.
void StartScreenKit(ScreenBackends backends);
// The terminal on standard input and output; false with the reason when it
// cannot be used (nothing has been changed then). With `keysFromTty` the
// keys come from the controlling terminal (/dev/tty), as a pager's do when
// its text arrives on standard input.
bool StartTerminalScreen(std::string& whyNot, bool keysFromTty = false);
// The headless kit; the handles let tests script keys and watch the display.
HeadlessHandles StartHeadlessScreen(const HeadlessSetup& setup = {});
// Gives the display back (the terminal as it was found). Output after this
// takes the display again.
void StopScreenKit();
// Called at a wait point after SIGINT, SIGTERM or SIGHUP, with the signal: it
// runs the program's exit steps and ends it. Without one the program ends
// with exit code 255 and the terminal restored.
void SetBreakHandler(BreakHandler handler);

// Takes the display's facts again (after the mode may have changed).
void ReReadScreenState();

// ---- Modes and display -----------------------------------------------------

// 80-column text mode; mode + kFont8x8 gives 43 or 50 rows when the display
// has that many (otherwise 25 without the font). Clears the screen, resets
// the window, the cursor and the text attribute (07h).
void SetTextMode(int mode);
int TextMode();  // the mode number, + kFont8x8 while the 8-line font is loaded
bool Font8Loaded();
int ScreenRows();
int ScreenCols();
// On: the screen takes the display's size, now and whenever the display
// changes it (found at the wait points); the screen is cleared as by a mode
// change. Off: back to 80 columns. A resized screen keeps the cells that
// still fit; a text window that covered the whole screen covers the new one.
void UseWholeDisplay(bool on);
// The number of times the screen has changed its size (the display
// followed first). A piece of code that lays out what it shows takes it
// before it lays out, and hands it to TakeScreenResized later.
std::uint32_t ScreenResizeCount();
// True when the screen has changed its size since `seen` was counted;
// `seen` becomes the count of now. Each looker keeps a count of its own,
// so every one sees each resize once, whichever of them asks first.
bool TakeScreenResized(std::uint32_t& seen);
int VideoMode();           // the BIOS video mode byte: 7 monochrome, else 3 (or 2)
int DisplayType();         // 6 VGA colour, 5 VGA monochrome (3 or more: EGA/VGA)
int DisplayCombination();  // the video BIOS's active display code: 8 VGA colour, 7 VGA mono

void SetBlink(bool on);  // attribute bit 7: blink (on) or bright background (off)
bool BlinkOn();
// Switches the user interface sets; kept, with no effect on a terminal
// except the monochrome mapping.
void SetMonoMapping(bool on);
void SetRetraceWait(bool on);
void SetBiosScroll(bool on);
void SetCheckBreak(bool on);
bool CheckBreakOn();

// ---- Attribute, window, cursor ---------------------------------------------

void SetTextAttr(std::uint8_t attr);
std::uint8_t TextAttr();

// The current text window (absolute, inclusive). Corners outside the screen
// are pulled onto it; a right or bottom edge before the left or top becomes
// equal to it.
void SetTextWindow(int left, int top, int right, int bottom);
TextWindow CurrentTextWindow();
// Fills the window with spaces in the text attribute; cursor to its top-left.
void ClearScreen();
// From the cursor to the window's right edge.
void ClearToEndOfLine();

// Cursor relative to the window (from 1); GotoXY outside the window is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();
// The hardware cursor, absolute; pulled onto the screen.
void SetCursorPosition(int row, int col);
int CursorRow();
int CursorCol();
std::uint16_t HardwareCursorShape();
void SetHardwareCursorShape(std::uint16_t shape);

// ---- Cells -----------------------------------------------------------------

void WriteString(int row, int col, std::uint8_t attr, std::string_view text);
// Writes text in attrs[0]; the characters 01h, 02h and 03h take no cell and
// switch to attrs[1], attrs[2], attrs[3], the same one again back to attrs[0].
void WriteWithSwitches(int row, int col, const std::array<std::uint8_t, 4>& attrs, std::string_view text);
// The attribute of `count` cells from row/col; characters stay.
void ChangeAttribute(int count, int row, int col, std::uint8_t attr);
// A cell off the screen reads as a space in 07h.
Cell ReadCell(int row, int col);
// `count` cells from row/col into dst / from src; cells off the screen read
// as spaces in 07h and are not written.
void MoveFromScreen(int row, int col, Cell* dst, int count);
void MoveToScreen(const Cell* src, int row, int col, int count);
// The BIOS scroll: the rectangle moves `lines` rows up or down, the rows it
// leaves become spaces in attr; lines 0 (or the height or more) blanks it.
void ScrollRect(int left, int top, int right, int bottom, int lines, bool up, std::uint8_t attr);

// ---- Time, sound, keys -----------------------------------------------------

void Delay(int ms);
void Sound(int hz);
void NoSound();
// Gives up the processor while no key is waiting.
void Idle();
// Brings the display up to date now.
void ShowScreenNow();

bool KeyPressed();
bool PeekKeyWord(std::uint16_t& word);  // the key stays
bool TakeKeyWord(std::uint16_t& word);  // without waiting
std::uint16_t ReadKeyWord();            // waits
void FlushKeyBuffer();
// The words of the mouse wheel (key_input.h) reach a reader of the key
// buffer only while they are wanted; a read or look while they are not drops
// those that wait. Off at start.
void WantWheel(bool on);
bool WheelWanted();

// ---- Standard text output --------------------------------------------------

// Writes at the cursor in the text attribute, inside the window, wrapping and
// scrolling there; CR, LF, BS and BEL act. With ANSI output on, ESC "["
// sequences set colours (SGR 0, 1, 5, 7, 8, 30-37, 40-47), move the cursor
// (H, f, A, B, C, D), erase (2J, K) and save/restore the cursor (s, u);
// other sequences are dropped unseen, and an ESC inside an unfinished one
// begins the next. Colours go on from the text attribute of the moment, also
// one set with SetTextAttr while the ANSI output is on.
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});
void SetAnsiOutput(bool on);

}  // namespace morv
