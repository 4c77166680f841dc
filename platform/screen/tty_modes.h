// The line settings of the terminal a session takes: the ones found there,
// to give back, and the raw ones the session runs it in (no echo, no line
// editing, no signals from keys, reads that never wait: VMIN = VTIME = 0).
// It does not own the descriptor; the descriptor must outlive it.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

namespace morv {

class TtyModes {
 public:
  // The settings of the terminal on `fd` as they are now; empty with the
  // reason in `whyNot` when they cannot be read. Changes nothing.
  static std::optional<TtyModes> Read(int fd, std::string& whyNot);

  // Each waits until the output written so far has gone out.
  void SetRaw() const { tcsetattr(fd_, TCSADRAIN, &raw_); }
  void SetSaved() const { tcsetattr(fd_, TCSADRAIN, &saved_); }
  // Drops what was typed and not yet read.
  void FlushInput() const { tcflush(fd_, TCIFLUSH); }

  const termios& Saved() const { return saved_; }
  const termios& Raw() const { return raw_; }

 private:
  TtyModes(int fd, const termios& saved);

  int fd_;
  termios saved_;
  termios raw_;
};

}  // namespace morv
