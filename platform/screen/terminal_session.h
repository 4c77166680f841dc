// The terminal while the program holds it: the one object behind the
// terminal backend's screen and key source (terminal_backend.cpp), which
// share it. It puts the pieces together - the line settings (tty_modes.h),
// the output (terminal_output.h), the input (terminal_input.h), the signals
// (terminal_signals.h) and the haste restore (emergency_restore.h) - and
// knows when the terminal is taken and when it has been given back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/screen_backend.h"
#include "platform/screen/terminal_input.h"
#include "platform/screen/terminal_output.h"
#include "platform/screen/terminal_setup.h"
#include "platform/screen/terminal_signals.h"
#include "platform/screen/tty_modes.h"

namespace morv {

class TerminalSession {
 public:
  // Takes the terminal at once (and its signals, with setup.takeSignals).
  // `modes` are the settings of setup.inFd read before anything changed.
  TerminalSession(const TerminalSetup& setup, TerminalCodes codes, const TtyModes& modes);
  // Gives the terminal back, then puts back the signal handlers.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The screen side: see ScreenBackend. Facts takes the news of a resize
  // first, so the size it gives is the terminal's of the moment.
  DisplayFacts Facts();
  // Takes the terminal again first when Restore gave it back, but not once
  // a signal handler has given it back in haste (the program is ending).
  void Show(const ScreenImage& image);
  void Invalidate() { composer_.Invalidate(); }
  // A stop and continue, a resize or Ctrl-L asks for the whole screen again,
  // to be sent at the next wait point even when no cell has changed.
  bool NeedsRepaint() const { return TerminalSignals::NewsWaiting() || repaint_; }
  void Bell();
  void Restore();

  // The key side: see KeySource.
  void Poll(std::vector<std::uint16_t>& out);
  void Idle(std::vector<std::uint16_t>& out);
  void Sleep(int ms, std::vector<std::uint16_t>& out);
  void Discard();

 private:
  void ReadSize();
  void Take();
  void TakeSignalNews();
  void ShowTooSmall(int colsNeeded, int rowsNeeded);
  void Read(int waitMs, std::vector<std::uint16_t>& out);
  void Write(std::string_view data);
  std::string LeaveCodes() const;

  TerminalSetup setup_;
  FrameComposer composer_;
  TtyModes modes_;
  TerminalInput input_;
  std::optional<TerminalSignals> signals_;  // with setup_.takeSignals, installed right after the first taking
  bool taken_ = false;
  bool repaint_ = false;
  int tooSmallShown_ = 0;  // the size the too-small line was shown for, 0 none
  bool colour_ = true;
  int rows_ = 25;
  int cols_ = kScreenCols;
  std::string out_;
};

}  // namespace morv
