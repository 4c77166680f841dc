/*
 * Drives a terminal program from a test by running tmux commands through the shell. The
 * constructor starts a server on its own socket with the program in a detached session; after that
 * Tmux carries the keys in and the text of the screen out. The waiting calls poll: they look again
 * about every 30 ms until the text or the exit status is there or the time is up. The exit status
 * comes from a file the shell writes once the program is over, not from tmux.
 */
#include "e2e/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <thread>

#include "platform/cp437_unicode.h"

namespace morv::testing {
namespace {

// Makes one shell word of a string. Inside single quotes only the quote itself is special: it
// closes, adds an escaped quote and opens again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool TmuxInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The lead byte gives the length and the first bits, each further byte six more: E2 80 94 goes
// from 2 to 0x80 to 0x2014. Valid UTF-8 is expected; a sequence cut off by the end of the string
// stops there.
std::u32string FromUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += static_cast<std::size_t>(len);
  }
  return out;
}

char32_t Glyph(std::uint8_t ch) { return FromUtf8(std::string(Cp437ToUtf8(ch)))[0]; }

TmuxSession::TmuxSession(const std::string& command, int cols, int rows) {
  static int sessions = 0;
  // Process id and counter keep apart the sessions of parallel test processes and those within one
  // process.
  socket_ = "morv-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
  statusFile_ = (std::filesystem::temp_directory_path() / (socket_ + ".status")).string();
  std::error_code ignored;
  // A status file left under this name would read as an end at once.
  std::filesystem::remove(statusFile_, ignored);
  Tmux("kill-server");
  // One command line: the server starts with escape-time 0 and keeps the pane
  // of an ended program on the screen. The exit status goes to a file: tmux
  // now and then misses the end of its child.
  const std::string wrapped = command + "; echo $? > " + Quote(statusFile_);
  // The shell passes \; on as a bare semicolon, which tmux takes as the divider between its own
  // commands. The command line is quoted as one word because tmux hands it to a shell again.
  Tmux("start-server \\; set-option -s escape-time 0 \\; set-option -g remain-on-exit on \\; "
       "new-session -d -s e2e -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
       Quote(wrapped));
  started_ = Tmux("has-session -t e2e && echo yes").find("yes") != std::string::npos;
  // Asked for now, because after kill-server no one can answer and the destructor needs the path.
  socketPath_ = Tmux("display-message -p '#{socket_path}'");
  while (!socketPath_.empty() && (socketPath_.back() == '\n' || socketPath_.back() == '\r')) socketPath_.pop_back();
}

TmuxSession::~TmuxSession() {
  Tmux("kill-server");
  std::error_code ignored;
  std::filesystem::remove(statusFile_, ignored);
  // The server leaves its socket behind.
  if (!socketPath_.empty()) std::filesystem::remove(socketPath_, ignored);
}

std::string TmuxSession::Tmux(const std::string& args) {
  // -f /dev/null keeps the user's tmux settings out. Error text is dropped, so a failed command
  // shows as an empty result.
  return RunCommand("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
}

void TmuxSession::SendKey(const std::string& key) { Tmux("send-keys -t e2e " + Quote(key)); }

void TmuxSession::SendKeyRepeated(const std::string& key, int times) {
  Tmux("send-keys -N " + std::to_string(times) + " -t e2e " + Quote(key));
}

void TmuxSession::SendText(const std::string& text) { Tmux("send-keys -t e2e -l " + Quote(text)); }

void TmuxSession::Paste(const std::string& text) {
  Tmux("set-buffer -b e2e-paste " + Quote(text) + " \\; paste-buffer -p -d -b e2e-paste -t e2e");
}

std::string TmuxSession::Text() {
  std::string s;
  for (const auto& line : Capture()) {
    for (char32_t c : line) {
      std::uint8_t ch = 0;
      s += c < 0x80 ? static_cast<char>(c) : UnicodeToCp437(c, ch) ? '#' : '?';
    }
    s += '\n';
  }
  return s;
}

std::string TmuxSession::History() { return Tmux("capture-pane -p -S - -t e2e"); }

// Replays the colour sequences that capture-pane -e puts between the characters and notes the
// style in force at each one. After ESC[1;33m the cells get the key "3/-1b": foreground 3, default
// background, bold.
std::vector<std::vector<std::string>> TmuxSession::CaptureStyles() {
  struct Style {
    int fore = -1, back = -1;
    bool bold = false, reverse = false, blink = false;
    std::string Key() const {
      return std::to_string(fore) + "/" + std::to_string(back) + (bold ? "b" : "") + (reverse ? "r" : "") +
             (blink ? "k" : "");
    }
  };
  // Bright colours 90 to 97 become 8 to 15, the same numbers the form 38;5;n uses for them. That
  // form takes three parameters, so i skips two more.
  auto apply = [](Style& st, const std::vector<int>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int p = params[i];
      if (p == 0) st = Style{};
      else if (p == 1) st.bold = true;
      else if (p == 5) st.blink = true;
      else if (p == 7) st.reverse = true;
      else if (p == 22) st.bold = false;
      else if (p == 25) st.blink = false;
      else if (p == 27) st.reverse = false;
      else if (p >= 30 && p <= 37) st.fore = p - 30;
      else if (p >= 90 && p <= 97) st.fore = p - 90 + 8;
      else if (p == 39) st.fore = -1;
      else if (p >= 40 && p <= 47) st.back = p - 40;
      else if (p >= 100 && p <= 107) st.back = p - 100 + 8;
      else if (p == 49) st.back = -1;
      else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
        (p == 38 ? st.fore : st.back) = params[i + 2];
        i += 2;
      }
    }
  };
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(Tmux("capture-pane -p -e -t e2e"));
  std::string line;
  // Kept outside the row loop: a style set on one row holds on the next until it is changed.
  Style st;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    const std::u32string text = FromUtf8(line);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == 0x1B && i + 1 < text.size() && text[i + 1] == U'[') {
        std::vector<int> params;
        int cur = 0;
        std::size_t j = i + 2;
        for (; j < text.size() && (text[j] == U';' || (text[j] >= U'0' && text[j] <= U'9')); ++j) {
          if (text[j] == U';') {
            params.push_back(cur);
            cur = 0;
          } else {
            cur = cur * 10 + static_cast<int>(text[j] - U'0');
          }
        }
        // The last number has no semicolon after it. An empty ESC[m gives a single 0 here and so
        // resets the style.
        params.push_back(cur);
        if (j < text.size() && text[j] == U'm') apply(st, params);
        // i lands on the final letter and the loop steps past it, so a sequence adds no cell.
        i = j;
        continue;
      }
      cells.push_back(st.Key());
    }
    while (cells.size() < 80) cells.push_back(st.Key());
    rows.push_back(cells);
  }
  return rows;
}

bool TmuxSession::Cursor(int& row, int& col) {
  // tmux counts the cursor from 0; row and column are raised by 1 only when both were read.
  return std::sscanf(Tmux("display-message -p -t e2e '#{cursor_y} #{cursor_x}'").c_str(), "%d %d", &row, &col) == 2 &&
         (++row, ++col, true);
}

std::vector<std::u32string> TmuxSession::Capture() {
  std::vector<std::u32string> lines;
  std::istringstream in(Tmux("capture-pane -p -t e2e"));
  std::string line;
  while (std::getline(in, line)) {
    std::u32string row = FromUtf8(line);
    // capture-pane leaves out blanks at a row's end; filling to 80 lets tests search for them or
    // index a column. Longer rows keep their length.
    if (row.size() < 80) row.resize(80, U' ');
    lines.push_back(row);
  }
  return lines;
}

bool TmuxSession::WaitFor(const std::string& text, int row, int timeoutMs) {
  const std::u32string want = FromUtf8(text);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    const auto lines = Capture();
    for (std::size_t r = 0; r < lines.size(); ++r) {
      if ((row == 0 || static_cast<int>(r) + 1 == row) && lines[r].find(want) != std::u32string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

bool TmuxSession::Ended(int& status) {
  // Until the shell has written the number the file is missing or empty, the read fails and status
  // stays -1.
  std::ifstream in(statusFile_);
  status = -1;
  return static_cast<bool>(in >> status);
}

bool TmuxSession::WaitForEnd(int& status, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!Ended(status)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

int TmuxSession::ProgramPid() {
  int shell = -1;
  if (std::sscanf(Tmux("display-message -p -t e2e '#{pane_pid}'").c_str(), "%d", &shell) != 1) return -1;
  // The shell runs the program and then records its status.
  std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  int pid = -1;
  return children >> pid ? pid : -1;
}

std::string TmuxSession::Query(const std::string& format) {
  std::string out = Tmux("display-message -p -t e2e " + Quote(format));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TmuxSession::Resize(int cols, int rows) {
  Tmux("resize-window -t e2e -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

}  // namespace morv::testing
