/*
 * Runs a list on the screen: keystrokes become commands, and commands move a selection bar over
 * rows fetched from the caller's text function. PickList has StartPickRun fit the items to the
 * box, then loops: draw what changed, wait for a command from GetCommand, and pass movement
 * commands to MoveBar. PickListView draws from the resulting PickListRun without changing it, so
 * first and bar decide both what is shown and what is chosen. The ending command is left in
 * PickExitCommand for the caller to read.
 */
#include "ui/pick_list.h"

#include <algorithm>

#include "platform/screen/key_input.h"
#include "platform/screen/screen_kit.h"
#include "ui/keyboard.h"
#include "ui/screen_services.h"
#include "text/string_ops.h"
#include "ui/window_stack.h"

namespace morv {

std::uint8_t PickExitCommand = 0;

// clang-format off
const std::array<std::uint8_t, 81> PickCommandKeys = {
    3, 0x00, 0x48, kCmdUp,        // Up
    3, 0x00, 0x50, kCmdDown,      // Down
    3, 0x00, 0x49, kCmdPageUp,    // PgUp
    3, 0x00, 0x51, kCmdPageDown,  // PgDn
    3, 0x00, 0x4B, kCmdLeft,      // Left
    3, 0x00, 0x4D, kCmdRight,     // Right
    3, 0x00, 0x3B, kCmdHelp,      // F1
    3, 0x00, 0x47, kCmdHome,      // Home
    3, 0x00, 0x4F, kCmdEnd,       // End
    2, 0x05, kCmdUp,              // Ctrl-E
    2, 0x17, kCmdUp,              // Ctrl-W
    2, 0x18, kCmdDown,            // Ctrl-X
    2, 0x1A, kCmdDown,            // Ctrl-Z
    2, 0x12, kCmdPageUp,          // Ctrl-R
    2, 0x03, kCmdPageDown,        // Ctrl-C
    2, 0x13, kCmdLeft,            // Ctrl-S
    2, 0x04, kCmdRight,           // Ctrl-D
    2, 0x1B, kCmdQuit,            // Esc
    2, 0x0D, kCmdSelect,          // Enter
    2, 0xFF, kCmdExit,            // character FFh
    2, 0x20, kCmdToggle,          // space
    3, 0x11, 0x12, kCmdHome,      // Ctrl-Q Ctrl-R
    3, 0x11, 0x03, kCmdEnd,       // Ctrl-Q Ctrl-C
    0,
};
// clang-format on

std::uint8_t GetCommand(CommandTable table, ReadKeyWordProc readKeyWord, std::uint16_t& keyWord) {
  // No entry has more key bytes than a length byte allows.
  std::array<std::uint8_t, 256> seq{};
  std::size_t len = 0;
  int keys = 0;
  for (;;) {
    keyWord = readKeyWord();
    ++keys;
    auto ch = static_cast<std::uint8_t>(keyWord & 0xFF);
    if (ch == 0) {
      // An extended key has a zero low byte and adds two bytes to the sequence: Up, word 4800h,
      // becomes 00h 48h.
      seq[len++] = 0;
      seq[len++] = static_cast<std::uint8_t>(keyWord >> 8);
    } else {
      if (keys > 1) {
        // From the second key on, letters fold to control codes: after Ctrl-Q, 'r' becomes 'R'
        // (52h) and then 12h, which matches the entry 11h 12h. The first key is left alone, or a
        // plain letter would turn into a command.
        ch = static_cast<std::uint8_t>(UpCaseIntl(static_cast<char>(ch)));
        if (ch >= 0x41 && ch <= 0x5F) ch = static_cast<std::uint8_t>(ch - 0x40);
      }
      seq[len++] = ch;
    }
    // The first entry whose key bytes begin with the sequence.
    bool longer = false;
    for (std::size_t at = 0; at < table.size() && table[at] != 0;) {
      const std::size_t n = table[at];
      if (at + n >= table.size()) break;  // a cut-off table ends here
      const std::size_t keyBytes = n - 1;
      // The first entry that begins with the sequence decides, so table order matters: an entry
      // put in front overrides a later one with the same keys. After 11h alone the Ctrl-Q Ctrl-R
      // entry matches but is longer, so another key is read.
      if (keyBytes >= len && std::equal(seq.begin(), seq.begin() + len, table.begin() + at + 1)) {
        if (keyBytes == len) return table[at + n];
        longer = true;
        break;
      }
      at += n + 1;
    }
    // A sequence that fails after its first key gives kCmdNone, and the keys read so far are
    // dropped.
    if (!longer) return keys == 1 && ch >= 0x20 && ch != 0x7F ? kCmdCharacter : kCmdNone;
  }
}

namespace {

// A key for the list: a notch of the mouse wheel moves the bar as the
// arrow keys do.
std::uint16_t PickKeyWord() {
  WheelKeys wheel;
  const std::uint16_t word = GetKeyWord();
  // Wheel words are swapped before GetCommand sees them, so the command table needs no wheel
  // entries.
  if (word == kKeyWordWheelUp) return kKeyWordUp;
  if (word == kKeyWordWheelDown) return kKeyWordDown;
  return word;
}

}  // namespace

PickListRun StartPickRun(const PickItemText& itemText, int count, int width, int height, int choice) {
  PickListRun run;
  run.count = std::max(count, 0);
  // Two lines go to the frame. A box 12 high with 30 items gives 10 rows and a maxFirst of 21.
  run.rows = std::max(0, std::min({height - 2, run.count, 9999}));
  run.maxFirst = run.count - run.rows + 1;
  run.wrap = run.maxFirst == 1;
  if (run.count > 0) {
    // The first and last items decide for the whole list. Without items there is no text to ask
    // for.
    run.markup = itemText(1).contains('~') && !itemText(run.count).contains('.');
  }
  // Marked-up items get two extra characters, the room for one pair of tildes that will take no
  // cells.
  run.itemWidth = std::max(0, run.markup ? width : width - 2);
  run.indicator = run.count > run.rows && width - 2 > 5;
  run.indicatorWidth = width - 2 > 14 ? 14 : 5;
  if (run.rows == 0) {
    run.first = 1;
    run.bar = 1;
    return run;
  }
  const int c = choice < 1 || choice > run.count ? 1 : choice;
  // A choice beyond the first page lands on the bottom row: with 10 rows, choice 15 gives first 6
  // and bar 10.
  run.first = c <= run.rows ? 1 : c - run.rows + 1;
  run.bar = c - run.first + 1;
  return run;
}

// Keeps first within 1..maxFirst and bar within 1..rows. Wrapping happens when all items fit, so
// first is then 1 and stays there.
void MoveBar(PickListRun& run, std::uint8_t command) {
  if (run.rows < 1) return;
  int& f = run.first;
  int& r = run.bar;
  const int v = run.rows;
  const int maxF = run.maxFirst;
  switch (command) {
    case kCmdUp:
    case kCmdLeft:
      if (r > 1) {
        --r;
      } else if (f > 1) {
        --f;
      } else if (run.wrap) {
        r = v;
      }
      break;
    case kCmdDown:
    case kCmdRight:
      if (r < v) {
        ++r;
      } else if (f < maxF) {
        ++f;
      } else if (run.wrap) {
        f = 1;
        r = 1;
      }
      break;
    case kCmdPageUp:
      if (f > 1) {
        // Moves the current item back by one page: with 10 rows, first 21 and bar 10 (item 30)
        // become first 20 and bar 1 (item 20). Near the top it stops at item 1.
        f = std::max(1, f - (v - r + 1));
        r = 1;
      } else if (r > 1) {
        r = 1;
      } else if (run.wrap) {
        r = v;
      }
      break;
    case kCmdPageDown:
      if (f < maxF) {
        // Moves the current item on by one page: with 10 rows, item 1 on row 1 becomes item 11,
        // first 2 and bar 10. The limit maxF keeps the last page full.
        f = std::min(f + r, maxF);
        r = v;
      } else if (r < v) {
        r = v;
      } else if (run.wrap) {
        f = 1;
        r = 1;
      }
      break;
    case kCmdHome:
      f = 1;
      r = 1;
      break;
    case kCmdEnd:
      f = maxF;
      r = v;
      break;
    default:
      break;
  }
}

Str255 MoreIndicator(const PickListRun& run) {
  // The two bars hold the places of the arrows set below. A width of 14 keeps all 13 characters, a
  // width of 5 keeps the first four.
  Str255 text(std::string_view(" || for more ").substr(0, static_cast<std::size_t>(run.indicatorWidth - 1)));
  text[1] = run.first > 1 ? '\x18' : ' ';
  text[2] = run.first < run.maxFirst ? '\x19' : ' ';
  return text;
}

namespace {

// Both tests rely on the numeric order of the command values, so a new command must not be
// numbered inside these ranges by accident. Help is in neither range and is ignored by the list.
bool EndsList(std::uint8_t command) {
  return (command >= kCmdQuit && command <= kCmdToggle) || (command >= kCmdUserExit1 && command <= kCmdUserExit6);
}

bool MovesBar(std::uint8_t command) {
  return (command >= kCmdUp && command <= kCmdRight) || command == kCmdHome || command == kCmdEnd;
}

constexpr bool IsSwitch(char c) { return c == '\x01' || c == '\x02' || c == '\x03'; }

// One list on the screen: where it stands and how its rows look.
struct PickListView {
  const PickItemText& itemText;
  const PickColours& colours;
  int x1, y1, width, height;

  // Row j (1..V) shows item F + j - 1, under the bar when selected. The text
  // is padded or cut to the item width and then fitted to the interior, so
  // that an item never writes over the frame, whatever its markup.
  void DrawRow(const PickListRun& run, int j, bool selected) const {
    const int item = run.first + j - 1;
    Str255 text = item <= run.count ? itemText(item) : Str255();
    text = PadRight(text, static_cast<std::uint8_t>(run.itemWidth));
    // Replaced after padding, so the tildes count towards itemWidth although the switches take no
    // cells.
    if (run.markup) ReplaceChar(text, '~', '\x01');
    const std::uint8_t a = selected ? colours.bar : colours.interior;
    const int cells = std::max(0, width - 2);
    const bool flex = text.contains('\x01') || text.contains('\x02');
    Str255 shown;
    int used = 0;
    for (char c : text) {
      const bool zeroWidth = flex && IsSwitch(c);
      if (!zeroWidth && used == cells) break;
      shown.push_back(c);
      if (!zeroWidth) ++used;
    }
    // Blanks cover what the row showed before and stretch the bar over the whole interior. In a
    // box 20 wide, an item with two pairs of tildes has 16 visible characters and gets 2 blanks.
    while (used < cells) {
      shown.push_back(' ');
      ++used;
    }
    const int row = y1 + j;
    if (flex) {
      // Under the bar all the attributes are the same, so marked parts do not break its colour.
      FlexWriteAt(row, x1 + 1, a, selected ? a : colours.marked, selected ? a : colours.second, shown);
    } else {
      WriteAt(row, x1 + 1, a, shown);
    }
    if (selected) SetCursorPosition(row, x1 + 1);
  }

  void DrawAll(const PickListRun& run) const {
    for (int j = 1; j <= run.rows; ++j) DrawRow(run, j, j == run.bar);
    if (run.indicator) {
      // The text is one shorter than indicatorWidth, which leaves one frame cell before the right
      // corner.
      WriteAt(y1 + height - 1, x1 + width - 1 - run.indicatorWidth, colours.frame, MoreIndicator(run));
    }
  }
};

void OpenListWindow(int x1, int y1, int width, int height, const PickColours& colours, std::string_view title,
                    std::uint8_t shadow, std::uint8_t frame) {
  if (frame == 0) return;
  if (frame == kPickFramePanel) {
    OpenPanel(static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x1), static_cast<std::int16_t>(height),
              static_cast<std::int16_t>(width), static_cast<std::int16_t>(height + 2), colours.interior, shadow,
              wcExplode);
    if (!title.empty()) WriteTitleShifted(wcTop, wcCentre, 1, colours.title, title);
    return;
  }
  if (frame == kPickFrameBevel) {
    OpenBevelWindow(y1, x1, height, width, colours.interior, colours.frame, kPickFrameBevel, shadow, wcExplode,
                    wcRight);
  } else {
    OpenWindow(y1, x1, height, width, colours.interior, colours.frame, frame, shadow, wcExplode);
  }
  if (!title.empty()) WriteTitle(wcTop, wcCentre, colours.title, title);
}

}  // namespace

bool PickList(const PickItemText& itemText, int count, int x1, int y1, int x2, int y2, const PickColours& colours,
              std::string_view title, std::uint8_t shadow, std::uint8_t frame, int& choice) {
  x1 = std::max(x1, 1);
  y1 = std::max(y1, 1);
  const int width = x2 - x1 + 1;
  const int height = y2 - y1 + 1;
  // The caller's cursor, kept before the window takes it.
  const int keptRow = CursorRow();
  const int keptCol = CursorCol();
  const std::uint16_t keptShape = GetCursorShape();
  OpenListWindow(x1, y1, width, height, colours, title, shadow, frame);

  PickListRun run = StartPickRun(itemText, count, width, height, choice);
  const PickListView view{itemText, colours, x1, y1, width, height};

  HiddenCursor();
  const bool keptBreak = CheckBreakOn();
  SetCheckBreak(false);

  // first is at least 1, so 0 forces a full drawing on the first pass.
  int drawnFirst = 0;  // no drawing yet
  int lastBar = 0;
  std::uint8_t command = kCmdNone;
  for (;;) {
    if (run.first != drawnFirst) {
      view.DrawAll(run);
      drawnFirst = run.first;
    } else if (run.bar != lastBar) {
      // The rows have not scrolled, so redrawing the old and the new bar row is enough.
      view.DrawRow(run, lastBar, false);
      view.DrawRow(run, run.bar, true);
    }
    lastBar = run.bar;
    std::uint16_t word = 0;
    command = GetCommand(PickCommandKeys, PickKeyWord, word);
    if (EndsList(command)) break;
    if (MovesBar(command)) MoveBar(run, command);
  }

  // Set whatever ended the list, Esc included, so the caller must check PickExitCommand before
  // using the choice.
  choice = run.rows > 0 ? run.Current() : 0;
  PickExitCommand = command;
  if (frame == 0) {
    SetTextAttr(colours.interior);
    ClearWindow();
  } else {
    CloseWindowQuick();
  }
  // Done after the window is closed, so that closing it cannot disturb the caller's cursor.
  SetCursorPosition(keptRow, keptCol);
  SetCursorShape(keptShape);
  SetCheckBreak(keptBreak);
  return true;
}

void InitPickList() { PickExitCommand = 0; }

}  // namespace morv
