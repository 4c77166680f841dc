// A program running in a tmux session of its own (private socket, 80 x 25,
// escape-time 0): keys go in with send-keys, the screen comes out of
// capture-pane. The server is killed when the session object goes.
#pragma once

#include <string>
#include <vector>

namespace morv::testing {

bool TmuxInstalled();

class TmuxSession {
 public:
  // Starts `command` (a shell command line) in a new detached session.
  TmuxSession(const std::string& command, int cols = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool Started() const { return started_; }
  // Keys by tmux name ("Up", "M-a", "KP+"), or literal text.
  void SendKey(const std::string& key);
  void SendText(const std::string& text);
  // The screen: one line per row, each as code points (a missing cell at a
  // line's end is a space).
  std::vector<std::u32string> Capture();
  // Waits up to timeoutMs for `text` (UTF-8) to show on row `row` (from 1;
  // 0: anywhere).
  bool WaitFor(const std::string& text, int row = 0, int timeoutMs = 10000);
  // Whether the program has ended, and its exit status then.
  bool Ended(int& status);
  // Waits up to timeoutMs for the end.
  bool WaitForEnd(int& status, int timeoutMs = 10000);
  // The process id of the program (the child of the pane's shell), or -1.
  int ProgramPid();

 private:
  std::string Tmux(const std::string& args);
  std::string socket_;
  std::string statusFile_;
  std::string socketPath_;
  bool started_ = false;
};

std::u32string FromUtf8(const std::string& s);

// The screen as text for a failure message: one line per row, ASCII as it
// is, a code page 437 glyph as '#', anything else as '?'.
std::string ScreenDump(TmuxSession& session);

}  // namespace morv::testing
