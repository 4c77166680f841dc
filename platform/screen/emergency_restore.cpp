/*
 * Keeps one static copy of how the terminal was taken, so a signal handler can undo or redo that
 * with only write and tcsetattr. Arming fills the copy, restoring uses it and clears active, and
 * retaking uses the same copy and sets active again. Retaking does not test active, so it relies
 * on an earlier arming.
 */
#include "platform/screen/emergency_restore.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace morv {
namespace {

// Read only by async-signal-safe code, and only while `active` is set; the
// fields are written before it is set.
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

template <std::size_t N>
void CopyInto(std::array<char, N>& dst, std::size_t& len, std::string_view s) {
  // The length is kept beside the array because no terminating zero is stored.
  len = std::min(s.size(), dst.size());
  std::memcpy(dst.data(), s.data(), len);
}

}  // namespace

void ArmEmergencyRestore(const TerminalTakeover& takeover) {
  gEmergency.inFd = takeover.inFd;
  gEmergency.outFd = takeover.outFd;
  gEmergency.saved = takeover.saved;
  gEmergency.raw = takeover.raw;
  CopyInto(gEmergency.leave, gEmergency.leaveLength, takeover.leave);
  CopyInto(gEmergency.enter, gEmergency.enterLength, takeover.enter);
  gEmergency.active = 1;
}

void DisarmEmergencyRestore() { gEmergency.active = 0; }

bool EmergencyRestoreArmed() { return gEmergency.active != 0; }

void EmergencyRestoreTerminal() {
  if (!gEmergency.active) return;
  // Cleared before the work, so a call that interrupts this one returns at once instead of giving
  // the terminal back twice.
  gEmergency.active = 0;
  WriteAllSignalSafe(gEmergency.outFd, gEmergency.leave.data(), gEmergency.leaveLength);
  // TCSADRAIN lets output already written to the terminal go out before the settings change.
  tcsetattr(gEmergency.inFd, TCSADRAIN, &gEmergency.saved);
}

void EmergencyRetakeTerminal() {
  tcsetattr(gEmergency.inFd, TCSADRAIN, &gEmergency.raw);
  WriteAllSignalSafe(gEmergency.outFd, gEmergency.enter.data(), gEmergency.enterLength);
  gEmergency.active = 1;
}

void WriteAllSignalSafe(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // write may take only part: if 4 of 10 bytes go out, the next round starts at the fifth with 6
    // left.
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace morv
