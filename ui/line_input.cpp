/*
 * Edits one line of text in a field on the screen and wraps that in a dialog with a history list.
 * EditLine repeats draw, cursor and GetKey until a terminator comes, with LineEditor holding the
 * cursor state. It works directly on the caller's string, so the changes stay there whichever
 * terminator ends the edit. InputLine opens the window, calls EditLine, offers the history when
 * Down ended the edit, and closes the window.
 */
#include "ui/line_input.h"

#include <algorithm>

#include "platform/screen/screen_kit.h"
#include "ui/keyboard.h"
#include "ui/pick_list.h"
#include "ui/recall_store.h"
#include "ui/screen_services.h"
#include "ui/sounds.h"
#include "text/string_ops.h"
#include "ui/window_drawing.h"
#include "ui/window_stack.h"

namespace morv {
namespace {

constexpr std::uint8_t kCtrlA = 0x01, kCtrlD = 0x04, kCtrlF = 0x06, kCtrlG = 0x07, kCtrlR = 0x12, kCtrlS = 0x13,
                       kCtrlY = 0x19;

// The key codes that are characters to the editor.
constexpr bool IsCharacterKey(std::uint8_t key) {
  // The gaps leave room for editing keys: Up (C8h) and Del (D3h) fall between A9h and DFh,
  // Ctrl-Left (F3h) above EFh.
  return (key >= 0x20 && key <= 0x7E) || (key >= 0x80 && key <= 0xA8) || (key >= 0xE0 && key <= 0xEF);
}

std::uint8_t UpCaseKey(std::uint8_t key) { return static_cast<std::uint8_t>(UpCaseIntl(static_cast<char>(key))); }

// The state of one edit.
struct LineEditor {
  Str255& s;
  int row, col;
  std::uint8_t attr;
  int templateLength;
  int width;     // the cells shown
  int pos = 0;   // characters of s before the cursor
  int cell = 1;  // the cursor's place in the field, 1 the first cell

  int Length() const { return static_cast<int>(s.size()); }

  // s padded with spaces to the template, cut to it.
  Str255 DisplayString() const { return PadRight(s, static_cast<std::uint8_t>(templateLength)); }

  void Draw() const {
    if (width <= 0) return;
    // The first character shown. A field narrower than its template scrolls to keep the cursor in
    // its last cell: width 10 and cell 11 give view 2, characters 2 to 11. With equal lengths cell
    // 11 still gives view 1, so a full field stands still.
    const int view = templateLength != width ? std::max(1, cell - width + 1) : std::max(1, cell - width);
    const Str255 display = DisplayString();
    WriteAt(row, col, attr, PadRight(display.substr(static_cast<std::size_t>(view - 1), width), width));
  }

  void PlaceCursor() const { SetCursorPosition(row, col + std::max(0, std::min(width, cell) - 1)); }

  void Blank() const {
    if (width > 0) WriteAt(row, col, attr, CharString(' ', static_cast<std::uint8_t>(width)));
  }

  void Insert(char ch) {
    // A full field gives up its last character: x at pos 2 of "ABCDE", template length 5, makes
    // "ABxCD". This can leave pos past the end, hence the min.
    if (Length() >= templateLength) s.pop_back();
    pos = std::min(pos, Length());
    s.insert(static_cast<std::size_t>(pos), std::string_view(&ch, 1));
    ++pos;
    ++cell;
  }

  void ToEnd() {
    pos = std::min(Length(), templateLength);
    cell = static_cast<int>(TrimRight(DisplayString()).size()) + 1;
  }

  // Applies an editing key; other keys change nothing.
  void Edit(std::uint8_t key) {
    switch (key) {
      case kKeyLeft:
      case kCtrlS:
        if (pos > 0) {
          --pos;
          cell = std::max(1, cell - 1);
        }
        break;
      case kKeyRight:
      case kCtrlD:
        if (pos < Length()) {
          ++pos;
          ++cell;
        }
        break;
      case kKeyHome:
      case kCtrlA:
        pos = 0;
        cell = 1;
        break;
      case kKeyEnd:
      case kCtrlF:
        ToEnd();
        break;
      case kKeyDel:
      case kCtrlG:
        s.erase(static_cast<std::size_t>(pos), 1);
        break;
      case kKeyBackspace:
        if (pos > 0) {
          s.erase(static_cast<std::size_t>(pos - 1), 1);
          --pos;
          cell = std::max(1, cell - 1);
        }
        break;
      case kCtrlY:
        s.clear();
        pos = 0;
        cell = 1;
        break;
      default:
        break;
    }
  }
};

}  // namespace

Str255 FieldTemplate(int n) {
  // EditLine uses the length of the template, not its characters. A negative n gives an empty one.
  return CharString('#', static_cast<std::uint8_t>(std::clamp(n, 0, 250)));
}

void EditLine(Str255& s, int row, int col, const CharSet& allowed, const CharSet& terminators, std::uint8_t attr,
              std::string_view fieldTemplate, int mode, std::uint8_t& exitKey) {
  const std::uint8_t keptAttr = TextAttr();
  SetTextAttr(attr);
  const int templateLength = static_cast<int>(std::min<std::size_t>(fieldTemplate.size(), 255));
  const TextWindow window = CurrentTextWindow();
  // Within the text window: a field at its right edge is shown narrower and
  // scrolls.
  const int width = std::max(0, std::min({templateLength, window.right - 2, window.right - col + 1}));
  const Str255 orig = s;

  LineEditor ed{s, row, col, attr, templateLength, width};
  int keys = 0;
  bool lastRefused = false;
  for (;;) {
    ed.Draw();
    ed.PlaceCursor();
    const std::uint8_t key = GetKey();
    ++keys;
    // Tested first, so a terminator that is also a character is never inserted. Both the test and
    // exitKey use the upper-case code.
    if (terminators.Has(UpCaseKey(key))) {
      ed.Draw();
      exitKey = UpCaseKey(key);
      SetTextAttr(keptAttr);
      return;
    }
    // The allowed set sees the key as typed, before kEditUpperCase changes it, so it must hold the
    // small letters too. The cell test also keeps Insert from running with a template of length 0.
    const bool refused = IsCharacterKey(key) && (ed.cell > templateLength || !allowed.Has(key));
    // The first refused key always sounds; a later one is silent only while more keys wait behind
    // it.
    const bool burst = refused && lastRefused && KeyWaiting();
    lastRefused = refused;
    if (refused) {
      // Keys that came together (pasted text longer than the field) are
      // refused with one tone: a tone each would hold the editor 200 ms a
      // key before it reaches the Enter behind them.
      if (!burst) ErrorTone();
      continue;
    }
    if (IsCharacterKey(key)) {
      // A character as the very first key replaces the old text; an arrow pressed first keeps it
      // for editing. pos and cell are still at their start values here.
      if (keys == 1) {
        ed.Blank();
        s.clear();
      }
      ed.Insert(static_cast<char>(mode == kEditUpperCase ? UpCaseKey(key) : key));
    } else if (key == kCtrlR) {
      s = orig;
      ed.pos = 0;
      ed.cell = 1;
      // The next key counts as the first again, so a character replaces the restored text.
      keys = 0;
    } else {
      ed.Edit(key);
    }
  }
}

void InputLine(Str255& result, std::string_view title, std::string_view prompt, std::uint8_t winAttr,
               std::uint8_t inputAttr, std::uint8_t titleAttr, int mode, int listNo, std::uint8_t& exitKey) {
  const int row = HalfRows() + 2;
  const int col = HalfCols() - ScreenCols() / 3 - 5;
  const bool history = listNo > 0;
  const int promptLength = static_cast<int>(prompt.size());
  Chirp();
  OpenBevelWindow(row, col, 3, 65, winAttr, winAttr, 3, wcShadowLeft, wcExplode, wcRight);
  for (;;) {
    WriteTitle(wcTop, wcCentre, titleAttr, title);
    if (history && RecallCount(listNo) > 0) WriteAt(row + 1, col + 64, titleAttr, "\x19");
    WriteAt(row + 1, col + 2, winAttr, prompt);
    NormalCursor();
    // Prompt and field share 62 cells: a prompt of 19 characters leaves 43, from col + 21 to col +
    // 63, just short of the arrow at col + 64.
    EditLine(result, row + 1, col + promptLength + 2, kPrintableChars, kInputTerminators, inputAttr,
             FieldTemplate(62 - promptLength), mode, exitKey);
    if (exitKey == kKeyEnter && history) RecallAdd(listNo, result);
    if (exitKey != kKeyDown || !history || RecallCount(listNo) == 0) break;

    const PickColours colours{winAttr, winAttr, winAttr, ContrastAttr(winAttr, inputAttr), 0x0F, 0x0F};
    int choice = 0;
    PickList([listNo](int item) { return RecallItem(listNo, item - 1); }, RecallCount(listNo), col + 5, row + 2,
             col + 33, row + 9, colours, " History List ", wcShadowLeft, kPickFrameBevel, choice);
    // Quitting the list starts a new edit of the same text. A selection counts as Enter; another
    // way out ends the dialog with the text unchanged and exitKey still Down.
    if (PickExitCommand == kCmdQuit) continue;
    if (PickExitCommand == kCmdSelect) {
      result = RecallItem(listNo, choice - 1);
      exitKey = kKeyEnter;
    }
    break;
  }
  HiddenCursor();
  CloseWindow();
}

}  // namespace morv
