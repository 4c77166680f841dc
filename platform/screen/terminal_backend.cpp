// The terminal backend's two faces over one TerminalSession, and the checks
// made before the terminal is taken.
#include "platform/screen/terminal_backend.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

#include "platform/screen/terminal_output.h"
#include "platform/screen/terminal_session.h"
#include "platform/screen/tty_modes.h"

namespace morv {
namespace {

// The display half of the session: it holds no state of its own, so whatever is shown or restored
// here acts on the same TerminalSession that TerminalKeys reads from.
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

// The key half. Its shared_ptr keeps the session alive even after the TerminalScreen is destroyed,
// and the other way round.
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
    // Only a known size can refuse the terminal: if the ioctl fails or reports a zero row or
    // column count, opening goes on. 80 x 25 passes, 79 x 25 or 80 x 24 does not.
    if (ioctl(setup.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_col < kScreenCols || ws.ws_row < 25)) {
      whyNot = "the terminal has " + std::to_string(ws.ws_col) + " columns and " + std::to_string(ws.ws_row) +
               " rows; at least 80 columns and 25 rows are needed";
      return {};
    }
  }
  // The modes are read before a session exists, so a failure here returns two empty pointers with
  // no session to undo.
  const std::optional<TtyModes> modes = TtyModes::Read(setup.inFd, whyNot);
  if (!modes) return {};
  // One session goes to both halves; the local pointer ends with this function, leaving the two
  // returned objects as the owners made here.
  auto session = std::make_shared<TerminalSession>(setup, LoadTerminalCodes(setup.outFd), *modes);
  return {std::make_unique<TerminalScreen>(session), std::make_unique<TerminalKeys>(session)};
}

}  // namespace morv
