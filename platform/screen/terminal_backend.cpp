// The terminal: output through FrameComposer, input through KeyDecoder, and
// the care that the terminal is given back at every end of the program.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bios_clock.h"
#include "platform/critical_section.h"
#include "platform/screen/break_signals.h"
#include "platform/screen/key_input.h"
#include "platform/screen/screen_backend.h"
#include "platform/screen/terminal_output.h"

namespace morv {
namespace {

volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gResumed = 0;

// What a signal handler needs to give the terminal back: filled before the
// handlers are installed, read only by async-signal-safe code.
struct EmergencyState {
  volatile std::sig_atomic_t active = 0;
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  termios raw{};
  std::array<char, 512> leave{};
  std::size_t leaveLength = 0;
  std::array<char, 256> enter{};
  std::size_t enterLength = 0;
};
EmergencyState gEmergency;

void LeaveTerminalNow() {
  if (!gEmergency.active) return;
  gEmergency.active = 0;
  WriteAllSignalSafe(gEmergency.outFd, gEmergency.leave.data(), gEmergency.leaveLength);
  tcsetattr(gEmergency.inFd, TCSADRAIN, &gEmergency.saved);
}

void OnBreakSignal(int sig) {
  if (BreakPending() && !InCriticalSection()) {
    // A second break: the program did not reach a wait point in time.
    LeaveTerminalNow();
    _exit(128 + sig);
  }
  PostBreak(sig);
}

void OnResize(int) { gResized = 1; }

void OnContinue(int) { gResumed = 1; }

void OnStop(int sig) {
  const int savedErrno = errno;
  const bool wasActive = gEmergency.active != 0;
  LeaveTerminalNow();
  std::signal(sig, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(sig);
  // Running again.
  std::signal(sig, OnStop);
  if (wasActive) {
    tcsetattr(gEmergency.inFd, TCSADRAIN, &gEmergency.raw);
    WriteAllSignalSafe(gEmergency.outFd, gEmergency.enter.data(), gEmergency.enterLength);
    gEmergency.active = 1;
  }
  gResumed = 1;
  errno = savedErrno;
}

void OnFatal(int sig) {
  LeaveTerminalNow();
  std::signal(sig, SIG_DFL);
  raise(sig);
}

void AtExitRestore() { LeaveTerminalNow(); }

constexpr std::uint16_t kCtrlLWord = 0x260C;

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool NoColourWanted() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

template <std::size_t N>
void CopyInto(std::array<char, N>& dst, std::size_t& len, const std::string& s) {
  len = std::min(s.size(), dst.size());
  std::memcpy(dst.data(), s.data(), len);
}

// The terminal shared by the screen and the key source.
class TerminalSession {
 public:
  TerminalSession(const TerminalSetup& setup, TerminalCodes codes, const termios& saved)
      : setup_(setup), composer_(std::move(codes)), saved_(saved) {
    decoder_ = KeyDecoder(composer_.Codes().keys);
    raw_ = saved_;
    cfmakeraw(&raw_);
    raw_.c_cc[VMIN] = 0;
    raw_.c_cc[VTIME] = 0;
    colour_ = composer_.Codes().colours >= 8 && !NoColourWanted();
    ReadSize();
    Take();
    if (setup_.takeSignals) InstallSignals();
  }

  ~TerminalSession() {
    Restore();
    if (setup_.takeSignals) RemoveSignals();
  }

  DisplayFacts Facts() const { return {std::clamp(rows_, 25, kMaxScreenRows), colour_}; }

  void Show(const ScreenImage& image) {
    // The program is ending after the terminal was given back in haste.
    if (taken_ && setup_.takeSignals && !gEmergency.active) return;
    TakeSignalNews();
    if (!taken_) Take();
    if (repaint_) {
      repaint_ = false;
      composer_.Invalidate();
      tooSmallShown_ = 0;
    }
    if (cols_ < kScreenCols || rows_ < image.rows) {
      ShowTooSmall(image.rows);
      return;
    }
    tooSmallShown_ = 0;
    composer_.SetProtectLastCell(!composer_.Codes().eatsNewline && cols_ <= kScreenCols && image.rows >= rows_);
    out_.clear();
    composer_.Compose(image, out_);
    Write(out_);
  }

  void Invalidate() { composer_.Invalidate(); }

  // A stop and continue, a resize or Ctrl-L asks for the whole screen again,
  // to be sent at the next wait point even when no cell has changed.
  bool NeedsRepaint() const { return gResized != 0 || gResumed != 0 || repaint_; }

  void Bell() {
    if (taken_) Write(composer_.Codes().bell);
  }

  void Restore() {
    if (!taken_) return;
    taken_ = false;
    // Given back already by a signal handler or the standard ending: leaving
    // the alternate screen once more would put the cursor back over what was
    // written since.
    if (setup_.takeSignals && !gEmergency.active) return;
    std::string leave = composer_.Codes().reset + composer_.Codes().showCursor + composer_.Codes().leaveScreen;
    Write(leave);
    tcsetattr(setup_.inFd, TCSADRAIN, &saved_);
    if (setup_.takeSignals) gEmergency.active = 0;
  }

  // Keys.
  void Poll(std::vector<std::uint16_t>& out) {
    TakeSignalNews();
    Read(0, out);
  }

  void Idle(std::vector<std::uint16_t>& out) {
    TakeSignalNews();
    Read(WaitLimit(50), out);
  }

  void Sleep(int ms, std::vector<std::uint16_t>& out) {
    const std::int64_t until = MonotonicMillis() + std::max(ms, 0);
    for (;;) {
      if (BreakPending() && !InCriticalSection()) return;
      const std::int64_t left = until - MonotonicMillis();
      if (left <= 0) break;
      Read(WaitLimit(static_cast<int>(std::min<std::int64_t>(left, 1000))), out);
    }
    Read(0, out);
  }

  void Discard() {
    std::vector<std::uint16_t> dropped;
    Read(0, dropped);
    tcflush(setup_.inFd, TCIFLUSH);
    decoder_.Clear();
  }

 private:
  void ReadSize() {
    winsize ws{};
    if (ioctl(setup_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows_ = ws.ws_row;
      cols_ = ws.ws_col;
    } else {
      rows_ = 25;
      cols_ = kScreenCols;
    }
  }

  void Take() {
    tcsetattr(setup_.inFd, TCSADRAIN, &raw_);
    Write(composer_.Codes().enterScreen);
    composer_.Invalidate();
    taken_ = true;
    if (setup_.takeSignals) {
      gEmergency.inFd = setup_.inFd;
      gEmergency.outFd = setup_.outFd;
      gEmergency.saved = saved_;
      gEmergency.raw = raw_;
      CopyInto(gEmergency.leave, gEmergency.leaveLength,
               composer_.Codes().reset + composer_.Codes().showCursor + composer_.Codes().leaveScreen);
      CopyInto(gEmergency.enter, gEmergency.enterLength, composer_.Codes().enterScreen);
      gEmergency.active = 1;
    }
  }

  void TakeSignalNews() {
    if (gResized) {
      gResized = 0;
      ReadSize();
      composer_.Invalidate();
      tooSmallShown_ = 0;
    }
    if (gResumed) {
      gResumed = 0;
      tooSmallShown_ = 0;
      if (taken_) {
        tcsetattr(setup_.inFd, TCSADRAIN, &raw_);
        Write(composer_.Codes().enterScreen);
      }
      composer_.Invalidate();
    }
  }

  // Instead of a screen that does not fit: one plain line, once per size.
  // The screen comes back whole when the terminal is large enough again.
  void ShowTooSmall(int rowsNeeded) {
    const int size = cols_ * 1000 + rows_;
    if (tooSmallShown_ == size) return;
    tooSmallShown_ = size;
    const TerminalCodes& codes = composer_.Codes();
    Write(codes.reset + codes.clear + codes.showCursor + "Please enlarge the window to at least 80 x " +
          std::to_string(rowsNeeded) + ".");
    composer_.Invalidate();
  }

  // Ctrl-L is no key of the program: it asks for the screen to be drawn anew.
  void TakeRepaintKeys(std::vector<std::uint16_t>& out, std::size_t from) {
    const auto isCtrlL = [](std::uint16_t word) { return word == kCtrlLWord; };
    const auto first = std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), isCtrlL);
    if (first != out.end()) {
      out.erase(first, out.end());
      repaint_ = true;
    }
  }

  // How long a wait may last so that a waiting ESC is resolved in time.
  int WaitLimit(int ms) const {
    const std::int64_t deadline = decoder_.Deadline();
    if (deadline < 0) return ms;
    return static_cast<int>(std::clamp<std::int64_t>(deadline - MonotonicMillis(), 0, ms));
  }

  // Waits up to waitMs for input, decodes what is there, resolves a lone ESC.
  void Read(int waitMs, std::vector<std::uint16_t>& out) {
    const std::size_t from = out.size();
    pollfd pfd{setup_.inFd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, waitMs);
    if (ready > 0) {
      if (pfd.revents & POLLIN) {
        char buf[4096];
        for (;;) {
          const ssize_t n = ::read(setup_.inFd, buf, sizeof buf);
          if (n > 0) {
            decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), MonotonicMillis(), out);
            if (static_cast<std::size_t>(n) < sizeof buf) break;
          } else {
            if (n < 0 && errno == EINTR) continue;
            break;
          }
        }
      } else if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // The terminal is gone: end as if it had hung up.
        if (!BreakPending()) PostBreak(SIGHUP);
      }
    }
    decoder_.Expire(MonotonicMillis(), out);
    TakeRepaintKeys(out, from);
  }

  void Write(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::write(setup_.outFd, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (setup_.onWrite) setup_.onWrite(static_cast<std::size_t>(n));
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void InstallSignals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnBreakSignal;
    for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) sigaction(kBreakSignals[i], &sa, &oldBreak_[i]);
    sa.sa_handler = OnResize;
    sigaction(SIGWINCH, &sa, &oldWinch_);
    sa.sa_handler = OnContinue;
    sigaction(SIGCONT, &sa, &oldCont_);
    sa.sa_handler = OnStop;
    sigaction(SIGTSTP, &sa, &oldTstp_);
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
      struct sigaction current {};
      sigaction(kFatalSignals[i], nullptr, &current);
      fatalTaken_[i] = current.sa_handler == SIG_DFL && !(current.sa_flags & SA_SIGINFO);
      if (fatalTaken_[i]) {
        struct sigaction fatal {};
        sigemptyset(&fatal.sa_mask);
        fatal.sa_handler = OnFatal;
        sigaction(kFatalSignals[i], &fatal, &oldFatal_[i]);
      }
    }
    static std::atomic<bool> atExitRegistered{false};
    if (!atExitRegistered.exchange(true)) std::atexit(AtExitRestore);
  }

  void RemoveSignals() {
    for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) sigaction(kBreakSignals[i], &oldBreak_[i], nullptr);
    sigaction(SIGWINCH, &oldWinch_, nullptr);
    sigaction(SIGCONT, &oldCont_, nullptr);
    sigaction(SIGTSTP, &oldTstp_, nullptr);
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
      // Only while still ours: the run-time error trap may have taken the
      // signal since.
      struct sigaction current {};
      sigaction(kFatalSignals[i], nullptr, &current);
      if (fatalTaken_[i] && current.sa_handler == OnFatal) sigaction(kFatalSignals[i], &oldFatal_[i], nullptr);
    }
  }

  TerminalSetup setup_;
  FrameComposer composer_;
  KeyDecoder decoder_;
  termios saved_{};
  termios raw_{};
  bool taken_ = false;
  bool repaint_ = false;
  int tooSmallShown_ = 0;  // the size the too-small line was shown for, 0 none
  bool colour_ = true;
  int rows_ = 25;
  int cols_ = kScreenCols;
  std::string out_;
  struct sigaction oldBreak_[std::size(kBreakSignals)] {};
  struct sigaction oldWinch_ {}, oldCont_{}, oldTstp_{};
  struct sigaction oldFatal_[std::size(kFatalSignals)] {};
  bool fatalTaken_[std::size(kFatalSignals)] = {};
};

class TerminalScreen : public ScreenBackend {
 public:
  explicit TerminalScreen(std::shared_ptr<TerminalSession> s) : s_(std::move(s)) {}
  DisplayFacts Facts() const override { return s_->Facts(); }
  void Show(const ScreenImage& image) override { s_->Show(image); }
  void Invalidate() override { s_->Invalidate(); }
  bool NeedsRepaint() const override { return s_->NeedsRepaint(); }
  void Bell() override { s_->Bell(); }
  void Restore() override { s_->Restore(); }

 private:
  std::shared_ptr<TerminalSession> s_;
};

class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(std::shared_ptr<TerminalSession> s) : s_(std::move(s)) {}
  void Poll(std::vector<std::uint16_t>& out) override { s_->Poll(out); }
  void Idle(std::vector<std::uint16_t>& out) override { s_->Idle(out); }
  void Sleep(int ms, std::vector<std::uint16_t>& out) override { s_->Sleep(ms, out); }
  void Discard() override { s_->Discard(); }

 private:
  std::shared_ptr<TerminalSession> s_;
};

}  // namespace

ScreenBackends OpenTerminalBackends(const TerminalSetup& setup, std::string& whyNot) {
  if (setup.checkTerminal) {
    if (!isatty(setup.inFd) || !isatty(setup.outFd)) {
      whyNot = "standard input and output must be a terminal";
      return {};
    }
    winsize ws{};
    if (ioctl(setup.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_col < kScreenCols || ws.ws_row < 25)) {
      whyNot = "the terminal has " + std::to_string(ws.ws_col) + " columns and " + std::to_string(ws.ws_row) +
               " rows; at least 80 columns and 25 rows are needed";
      return {};
    }
  }
  termios saved{};
  if (tcgetattr(setup.inFd, &saved) != 0) {
    whyNot = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return {};
  }
  auto session = std::make_shared<TerminalSession>(setup, LoadTerminalCodes(setup.outFd), saved);
  return {std::make_unique<TerminalScreen>(session), std::make_unique<TerminalKeys>(session)};
}

void EmergencyRestoreTerminal() { LeaveTerminalNow(); }

void WriteAllSignalSafe(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace morv
