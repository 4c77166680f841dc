// A program running in a tmux session of its own (private socket, 80 x 25,
// escape-time 0): keys go in with send-keys, the screen comes out of
// capture-pane. The server is killed when the session object goes.
#pragma once

#include <cstdint>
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
  // The key `times` times over, in one go.
  void SendKeyRepeated(const std::string& key, int times);
  void SendText(const std::string& text);
  // Text pasted as a terminal pastes it: in one piece, inside the
  // bracketed-paste wrapper when the program has asked for that.
  void Paste(const std::string& text);
  // The screen: one line per row, each as code points (a missing cell at a
  // line's end is a space).
  std::vector<std::u32string> Capture();
  // The screen as text, one line per row, glyphs outside ASCII shown as '#'
  // (in code page 437) or '?': for failure messages.
  std::string Text();
  // Everything the pane has shown, the lines scrolled off its top included,
  // as plain text.
  std::string History();
  // The look of every cell (colours, bold, reverse) as a short key: cells
  // that look alike have equal keys.
  std::vector<std::vector<std::string>> CaptureStyles();
  // The cursor, rows and columns from 1.
  bool Cursor(int& row, int& col);
  // Waits up to timeoutMs for `text` (UTF-8) to show on row `row` (from 1;
  // 0: anywhere).
  bool WaitFor(const std::string& text, int row = 0, int timeoutMs = 10000);
  // Whether the program has ended, and its exit status then.
  bool Ended(int& status);
  // Waits up to timeoutMs for the end.
  bool WaitForEnd(int& status, int timeoutMs = 10000);
  // The process id of the program (the child of the pane's shell), or -1.
  int ProgramPid();
  // A tmux format of the pane, e.g. "#{cursor_flag}", without the line end.
  std::string Query(const std::string& format);
  // Makes the window this size; the program gets SIGWINCH.
  void Resize(int cols, int rows);

 private:
  std::string Tmux(const std::string& args);
  std::string socket_;
  std::string statusFile_;
  std::string socketPath_;
  bool started_ = false;
};

std::u32string FromUtf8(const std::string& s);
// What the terminal shows for a code page 437 character: the UTF-8 the
// programs send for it, decoded.
char32_t Glyph(std::uint8_t ch);

// What a shell command line writes to its standard output ("" when it
// cannot be started).
std::string RunCommand(const std::string& command);

}  // namespace morv::testing
