// Key words from the terminal's input: the bytes read as they come, decoded
// by KeyDecoder (key_input.h) with the terminal's own key strings, a lone ESC
// resolved once its wait is over. It does not own the descriptor; the
// descriptor must outlive it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen/key_input.h"

namespace morv {

class TerminalInput {
 public:
  TerminalInput(int fd, std::vector<KeySequence> terminalKeys);

  // Waits up to `waitMs` for input (0: not at all), reads all there is and
  // appends the key words finished by now to `out`. Ctrl-L is no key of the
  // program: it is taken out, and the result is true when one came (the
  // screen is to be drawn anew). An input that has hung up or failed posts a
  // SIGHUP break (break_signals.h) unless a break waits already.
  bool Read(int waitMs, std::vector<std::uint16_t>& out);

  // `ms` or less: how long a wait may last so that a waiting ESC is resolved
  // in time.
  int WaitLimit(int ms) const;

  // Forgets bytes read and not yet decoded.
  void ForgetPending() { decoder_.Clear(); }

 private:
  int fd_;
  KeyDecoder decoder_;
};

}  // namespace morv
