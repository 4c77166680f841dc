// The pick list: a framed window of texts, one item per row, with a selection
// bar the user moves with the keyboard until an item is chosen or the list is
// left. The items are not stored here: the caller gives their number and a
// function that returns the text of item i.
//
// Keys become commands through a table of command keys that also knows
// two-key sequences (Ctrl-Q R goes to the first item, Ctrl-Q C to the last).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

// Commands of the command-key table.
enum : std::uint8_t {
  kCmdNone = 0,
  kCmdCharacter = 1,  // a printable key in no table entry
  kCmdUp = 2,
  kCmdDown = 3,
  kCmdPageUp = 4,
  kCmdPageDown = 5,
  kCmdLeft = 6,
  kCmdRight = 7,
  kCmdQuit = 8,
  kCmdSelect = 9,
  kCmdExit = 10,
  kCmdToggle = 11,
  kCmdHelp = 12,
  kCmdHome = 13,
  kCmdEnd = 14,
  kCmdUserExit1 = 16,  // 16-21: exits for callers' own keys
  kCmdUserExit6 = 21,
};

// A table of command keys: entries one after another, each a length byte n,
// n - 1 key bytes and the command byte; a length byte 0 ends the table. An
// ordinary key is its character, an extended key the two bytes 00h and its
// scan code.
using CommandTable = std::span<const std::uint8_t>;
extern const std::array<std::uint8_t, 81> PickCommandKeys;

using ReadKeyWordProc = std::uint16_t (*)();

// Reads keys with readKeyWord until they form a table entry or cannot, and
// returns the command: 0 when they form none, 1 when that was one printable
// key (20h or above, not 7Fh). For the second and later keys of a sequence a
// letter or one of @[\]^_ counts as its control code, so Ctrl-Q R, Ctrl-Q r
// and Ctrl-Q Ctrl-R are the same. keyWord gets the last key word read.
std::uint8_t GetCommand(CommandTable table, ReadKeyWordProc readKeyWord, std::uint16_t& keyWord);

// The six colours of a pick list.
struct PickColours {
  std::uint8_t interior = 0x07;  // window interior and items not under the bar
  std::uint8_t frame = 0x07;     // frame and the "more" indicator
  std::uint8_t title = 0x07;
  std::uint8_t bar = 0x70;       // the item under the bar
  std::uint8_t second = 0x0F;    // second highlight of an item (01h/02h switches)
  std::uint8_t marked = 0x0F;    // the "~" parts of items not under the bar
};

// Item i (1..count) of a list, at most 255 characters.
using PickItemText = std::function<Str255(int item)>;

// The state of one run of a list.
struct PickListRun {
  int count = 0;        // N, the items
  int rows = 0;         // V, the item rows shown
  int itemWidth = 0;    // IW: the cells of an item, the "~" of a marked-up item counted
  int first = 1;        // F, the item on the first row (1..MaxF)
  int maxFirst = 1;     // MaxF = N - V + 1
  int bar = 1;          // R, the row of the bar (1..V)
  bool wrap = false;    // all items fit: the bar wraps from one end to the other
  bool markup = false;  // item 1 has a "~" and item N no ".": items carry "~" markup
  bool indicator = false;  // the "more" indicator is drawn on the bottom border
  int indicatorWidth = 0;  // 14 or 5
  int Current() const { return first + bar - 1; }
};

// The run of `count` items in a box `width` x `height` (frame included), the
// bar on `choice` (0 or above count: item 1).
PickListRun StartPickRun(const PickItemText& itemText, int count, int width, int height, int choice);
// Moves the bar for the commands up, down, page up, page down, left, right,
// home and end; other commands change nothing.
void MoveBar(PickListRun& run, std::uint8_t command);
// The indicator text for the run: " ?? for more " cut to its width less one,
// the arrows showing which way there is more.
Str255 MoreIndicator(const PickListRun& run);

// The command that ended the last pick list: quit 8, select 9, exit 10,
// toggle 11, or 16-21.
extern std::uint8_t PickExitCommand;

// Frame styles beyond the ones of windows: a panel and a bevel window.
inline constexpr std::uint8_t kPickFramePanel = 11;
inline constexpr std::uint8_t kPickFrameBevel = 12;

// Shows count items in the box of columns x1..x2 and rows y1..y2 (absolute)
// and lets the user pick one. Frame 11 opens a panel, 12 a bevel window,
// another style a framed window; frame 0 draws into the caller's window and
// at the end sets the text attribute to the interior colour and clears that
// window. choice gives the item the bar starts on and gets the item under
// the bar at the end; PickExitCommand says how the list ended. The caller's
// cursor, its shape and the Ctrl-Break switch are given back. Every item
// shows in exactly the width of the interior, whatever its text. With no
// items (or no item row) the window is shown empty until a key ends it, and
// choice becomes 0. Keys become commands through `keys` (a caller may put
// its own keys, with the user exits 16-21, in front of PickCommandKeys).
// Returns true.
bool PickList(const PickItemText& itemText, int count, int x1, int y1, int x2, int y2, const PickColours& colours,
              std::string_view title, std::uint8_t shadow, std::uint8_t frame, int& choice,
              CommandTable keys = PickCommandKeys);

// Start-up: no list has ended yet.
void InitPickList();

}  // namespace morv
