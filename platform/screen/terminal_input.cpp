/*
 * Turns bytes waiting on a descriptor into key words in one pass: poll, read until drained, feed
 * the decoder, then expire an ESC that has waited long enough. The decoder carries unfinished
 * sequences from one Read to the next, so a sequence may arrive in pieces. WaitLimit tells the
 * caller how long the next Read may wait without holding up that ESC.
 */
#include "platform/screen/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <utility>

#include "platform/bios_clock.h"
#include "platform/break_signals.h"

namespace morv {
namespace {

constexpr std::uint16_t kCtrlLWord = 0x260C;

// Takes Ctrl-L out of the words from `from` on; true when there was one.
bool TakeRepaintKeys(std::vector<std::uint16_t>& out, std::size_t from) {
  const auto isCtrlL = [](std::uint16_t word) { return word == kCtrlLWord; };
  // The search starts at `from`, so words the caller had in the vector before this read are left
  // alone.
  const auto first = std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), isCtrlL);
  if (first == out.end()) return false;
  out.erase(first, out.end());
  return true;
}

}  // namespace

TerminalInput::TerminalInput(int fd, std::vector<KeySequence> terminalKeys)
    : fd_(fd), decoder_(std::move(terminalKeys)) {}

int TerminalInput::WaitLimit(int ms) const {
  const std::int64_t deadline = decoder_.Deadline();
  if (deadline < 0) return ms;
  // With ms = 50 and a deadline 20 ms away the result is 20; a deadline already past gives 0. ms
  // must not be negative, or the clamp bounds would cross.
  return static_cast<int>(std::clamp<std::int64_t>(deadline - MonotonicMillis(), 0, ms));
}

bool TerminalInput::Read(int waitMs, std::vector<std::uint16_t>& out) {
  const std::size_t from = out.size();
  pollfd pfd{fd_, POLLIN, 0};
  const int ready = ::poll(&pfd, 1, waitMs);
  // A signal ends the poll with -1; that falls through to Expire like a timeout, so the caller
  // gets control back early.
  if (ready > 0) {
    // Tested before the hang-up flags, so bytes that came in before a hang-up are still read.
    if (pfd.revents & POLLIN) {
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
          decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), MonotonicMillis(), out);
          // A read that does not fill the buffer has emptied the queue; a full one may have left
          // more behind.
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
  return TakeRepaintKeys(out, from);
}

}  // namespace morv
