// The terminfo side of TerminalCodes. term.h defines a macro for every
// capability name, so it stays in this file alone.
#include "platform/screen/terminal_output.h"

#include <curses.h>
#include <term.h>
#undef bell

#include <utility>

namespace morv {
namespace {

// tigetstr fails in two ways: a null pointer for an absent capability and -1 for a name that is no
// string capability. Both, and an empty string, become nullptr here, so callers need a single
// test. The pointer leads into the loaded description and must not be used after del_curterm.
const char* StringCap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
  return s;
}

// A missing capability leaves the field as it was, which is how the ANSI strings set beforehand
// stay in force.
void Take(std::string& field, const char* name) {
  if (const char* s = StringCap(name)) field = WithoutPadding(s);
}

// A parameterised string with its parameters filled in, padding removed.
std::string Filled(const char* cap, int a) { return WithoutPadding(tiparm(cap, a)); }
std::string Filled(const char* cap, int a, int b) { return WithoutPadding(tiparm(cap, a, b)); }

}  // namespace

std::string CursorMove(const TerminalCodes& codes, int r, int c) {
  // tiparm only fills in a string: it needs no terminal set up.
  if (!codes.cursorAddress.empty()) return Filled(codes.cursorAddress.c_str(), r, c);
  // The ANSI form counts from 1, so r = 0, c = 0 gives "\033[1;1H".
  return "\033[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
}

TerminalCodes LoadTerminalCodes(int fd) {
  TerminalCodes codes = AnsiTerminalCodes();
  int err = 0;
  // With an error pointer given, setupterm returns on failure; with a null one it would print a
  // message and end the program.
  if (setupterm(nullptr, fd, &err) != OK) return codes;

  const int colours = tigetnum(const_cast<char*>("colors"));
  // tigetnum answers a missing number with a negative value; it becomes 0, which BuildPen treats
  // as monochrome.
  codes.colours = colours < 0 ? 0 : colours;
  // The last column is harmless in two cases: the terminal delays its wrap (xenl), or it does not
  // wrap by itself at all (no am).
  codes.eatsNewline = tigetflag(const_cast<char*>("xenl")) > 0 || tigetflag(const_cast<char*>("am")) <= 0;
  Take(codes.reset, "sgr0");
  Take(codes.bold, "bold");
  Take(codes.blink, "blink");
  Take(codes.reverse, "rev");
  if (const char* setaf = StringCap("setaf")) {
    // A terminal with 8 colours fills only entries 0-7; entries 8-15 keep their ANSI strings,
    // which BuildPen does not pick below 16 colours.
    for (int i = 0; i < 16 && i < codes.colours; ++i) codes.fore[i] = Filled(setaf, i);
  }
  if (const char* setab = StringCap("setab")) {
    for (int i = 0; i < 16 && i < codes.colours; ++i) codes.back[i] = Filled(setab, i);
  }
  Take(codes.clear, "clear");
  Take(codes.hideCursor, "civis");
  Take(codes.showCursor, "cnorm");
  Take(codes.bell, "bel");

  std::string smcup = "\033[?1049h", rmcup = "\033[?1049l", smkx = "\033[?1h\033=", rmkx = "\033[?1l\033>";
  Take(smcup, "smcup");
  Take(rmcup, "rmcup");
  Take(smkx, "smkx");
  Take(rmkx, "rmkx");
  codes.enterScreen = smcup + smkx + std::string(kMouseReportingOn);
  // Undone in the reverse order of enterScreen: mouse first, then the keypad, the alternate screen
  // last.
  codes.leaveScreen = std::string(kMouseReportingOff) + rmkx + rmcup;
  // Kept with its parameters open and its padding in place; CursorMove fills and strips it for
  // each position.
  if (const char* cup = StringCap("cup")) codes.cursorAddress = cup;

  const std::pair<const char*, std::uint16_t> keys[] = {
      {"kcuu1", kKeyWordUp},     {"kcud1", kKeyWordDown}, {"kcub1", kKeyWordLeft},
      {"kcuf1", kKeyWordRight},  {"khome", kKeyWordHome}, {"kend", kKeyWordEnd},
      {"kpp", kKeyWordPgUp},     {"knp", kKeyWordPgDn},   {"kich1", kKeyWordIns},
      {"kdch1", kKeyWordDel},    {"kcbt", kKeyWordShiftTab},
      {"kLFT5", kKeyWordCtrlLeft}, {"kRIT5", kKeyWordCtrlRight},
      {"kf1", 0x3B00}, {"kf2", 0x3C00}, {"kf3", 0x3D00}, {"kf4", 0x3E00}, {"kf5", 0x3F00},
      {"kf6", 0x4000}, {"kf7", 0x4100}, {"kf8", 0x4200}, {"kf9", 0x4300}, {"kf10", 0x4400},
      {"kf11", 0x8500}, {"kf12", 0x8600},
  };
  for (auto [name, word] : keys) {
    if (const char* s = StringCap(name)) codes.keys.push_back({WithoutPadding(s), word});
  }

  // Frees the description that the StringCap pointers lead into. By now codes holds its own copies
  // of every string.
  del_curterm(cur_term);
  return codes;
}

}  // namespace morv
