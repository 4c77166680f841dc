/*
 * Holds the terminal from Take to Restore and joins drawing, key input and signal news on it. Show
 * and the key calls other than Sleep and Discard first collect signal news, which may change the
 * size, set raw mode again and ask for a repaint. Show then either composes the image or, if it
 * does not fit, writes one line of text. repaint_ is set by signal news and by Ctrl-L and stays
 * set until a Show that gets as far as drawing. With takeSignals, the armed state of the emergency
 * restore tells whether a handler has already given the terminal back.
 */
#include "platform/screen/terminal_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/bios_clock.h"
#include "platform/critical_section.h"
#include "platform/break_signals.h"
#include "platform/screen/emergency_restore.h"

namespace morv {
namespace {

bool NoColourWanted() {
  // NO_COLOR counts with any value except an empty one.
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

}  // namespace

// composer_ must stay declared before input_, which takes its key strings from the composer's
// codes.
TerminalSession::TerminalSession(const TerminalSetup& setup, TerminalCodes codes, const TtyModes& modes)
    : setup_(setup), composer_(std::move(codes)), modes_(modes), input_(setup.inFd, composer_.Codes().keys) {
  colour_ = composer_.Codes().colours >= 8 && !NoColourWanted();
  ReadSize();
  Take();
  // The handlers go in after Take has armed the emergency restore, so the first signal already
  // finds something to give back.
  if (setup_.takeSignals) signals_.emplace();
}

TerminalSession::~TerminalSession() { Restore(); }

DisplayFacts TerminalSession::Facts() {
  TakeSignalNews();
  // A window of 20 rows is reported as 25; Show then finds rows_ too small for the image and asks
  // for a larger window.
  return {std::clamp(rows_, 25, kMaxScreenRows), colour_, std::clamp(cols_, kScreenCols, kMaxScreenCols)};
}

void TerminalSession::Show(const ScreenImage& image) {
  // The program is ending after the terminal was given back in haste.
  if (taken_ && setup_.takeSignals && !EmergencyRestoreArmed()) return;
  // Comes before the tests below because it updates the size and repaint_ they go by.
  TakeSignalNews();
  if (!taken_) Take();
  if (repaint_) {
    repaint_ = false;
    composer_.Invalidate();
    tooSmallShown_ = 0;
  }
  if (cols_ < image.cols || rows_ < image.rows) {
    ShowTooSmall(image.cols, image.rows);
    return;
  }
  tooSmallShown_ = 0;
  // Protection is needed only where the image reaches the terminal's bottom-right corner and
  // writing there would scroll. A larger window has room beyond the last cell.
  composer_.SetProtectLastCell(!composer_.Codes().eatsNewline && cols_ <= image.cols && image.rows >= rows_);
  out_.clear();
  composer_.Compose(image, out_);
  Write(out_);
}

void TerminalSession::Bell() {
  if (taken_) Write(composer_.Codes().bell);
}

void TerminalSession::Restore() {
  if (!taken_) return;
  // Cleared first, so the destructor's call after an earlier Restore does nothing.
  taken_ = false;
  // Given back already by a signal handler or the standard ending: leaving
  // the alternate screen once more would put the cursor back over what was
  // written since.
  if (setup_.takeSignals && !EmergencyRestoreArmed()) return;
  Write(LeaveCodes());
  modes_.SetSaved();
  // Disarmed last: until the settings are back, a fatal signal can still restore the terminal.
  if (setup_.takeSignals) DisarmEmergencyRestore();
}

void TerminalSession::Poll(std::vector<std::uint16_t>& out) {
  TakeSignalNews();
  Read(0, out);
}

void TerminalSession::Idle(std::vector<std::uint16_t>& out) {
  TakeSignalNews();
  // Waits 50 ms at most, less when an ESC is due sooner; a key ends the wait at once.
  Read(input_.WaitLimit(50), out);
}

void TerminalSession::Sleep(int ms, std::vector<std::uint16_t>& out) {
  const std::int64_t until = MonotonicMillis() + std::max(ms, 0);
  for (;;) {
    // A break cuts the sleep short, but inside a critical section the full time is waited.
    if (BreakPending() && !InCriticalSection()) return;
    const std::int64_t left = until - MonotonicMillis();
    if (left <= 0) break;
    // Arriving keys end one Read, not the sleep: the loop goes on with the time left. The cap of
    // 1000 also keeps the value within int.
    Read(input_.WaitLimit(static_cast<int>(std::min<std::int64_t>(left, 1000))), out);
  }
  // A sleep of 0 or less leaves the loop at once and still collects waiting keys here.
  Read(0, out);
}

void TerminalSession::Discard() {
  std::vector<std::uint16_t> dropped;
  // Read rather than only flushed, so a Ctrl-L among the dropped keys still asks for a repaint and
  // a hang-up still posts its break.
  Read(0, dropped);
  modes_.FlushInput();
  input_.ForgetPending();
}

void TerminalSession::ReadSize() {
  winsize ws{};
  if (ioctl(setup_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else {
    // Used when the descriptor is no terminal or reports a size of 0.
    rows_ = 25;
    cols_ = kScreenCols;
  }
}

void TerminalSession::Take() {
  modes_.SetRaw();
  Write(composer_.Codes().enterScreen);
  composer_.Invalidate();
  taken_ = true;
  if (setup_.takeSignals) {
    // The strings are put together now, so a signal handler does not have to build them.
    const std::string leave = LeaveCodes();
    ArmEmergencyRestore(
        {setup_.inFd, setup_.outFd, modes_.Saved(), modes_.Raw(), leave, composer_.Codes().enterScreen});
  }
}

void TerminalSession::TakeSignalNews() {
  // Either news is a whole screen to send at the next wait point, also when
  // none of its cells has changed.
  if (TerminalSignals::TakeResized()) {
    ReadSize();
    composer_.Invalidate();
    tooSmallShown_ = 0;
    repaint_ = true;
  }
  if (TerminalSignals::TakeResumed()) {
    tooSmallShown_ = 0;
    repaint_ = true;
    // A SIGCONT can follow a stop that OnStop never saw, so raw mode and the screen are set again
    // here. After Restore the terminal is left alone.
    if (taken_) {
      modes_.SetRaw();
      Write(composer_.Codes().enterScreen);
    }
    composer_.Invalidate();
  }
}

// Instead of a screen that does not fit: one plain line, once per size.
// The screen comes back whole when the terminal is large enough again.
void TerminalSession::ShowTooSmall(int colsNeeded, int rowsNeeded) {
  // 79 columns by 24 rows gives 79024. Sizes are at least 1 x 1, so the value is never the 0 that
  // means none shown.
  const int size = cols_ * 1000 + rows_;
  if (tooSmallShown_ == size) return;
  tooSmallShown_ = size;
  const TerminalCodes& codes = composer_.Codes();
  Write(codes.reset + codes.clear + codes.showCursor + "Please enlarge the window to at least " +
        std::to_string(colsNeeded) + " x " + std::to_string(rowsNeeded) + ".");
  // The line has overwritten the screen, so the next image that fits must start with a clear.
  composer_.Invalidate();
}

void TerminalSession::Read(int waitMs, std::vector<std::uint16_t>& out) {
  // Only ever sets the flag: a later read without Ctrl-L must not cancel a repaint still owed.
  if (input_.Read(waitMs, out)) repaint_ = true;
}

void TerminalSession::Write(std::string_view data) {
  while (!data.empty()) {
    // A write may take only part of the data; the loop sends the rest, starts again after a
    // signal, and gives up on other errors.
    const ssize_t n = ::write(setup_.outFd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (setup_.onWrite) setup_.onWrite(static_cast<std::size_t>(n));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string TerminalSession::LeaveCodes() const {
  const TerminalCodes& codes = composer_.Codes();
  return codes.reset + codes.showCursor + codes.leaveScreen;
}

}  // namespace morv
