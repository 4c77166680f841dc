#include "platform/printer_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/drive_map.h"

extern char** environ;

namespace morv {
namespace {

// The DOS error a printer without paper gives; a port without a sink has
// none, as a printer that is not there reads as one without paper.
constexpr std::uint16_t kPrinterOutOfPaper = 28;

struct PortSink {
  int fd = -1;
  pid_t child = -1;     // the command behind a pipe sink
  bool failed = false;  // opening or writing failed; stays until EndPrinterJobs
  std::uint16_t error = 0;  // why, as a DOS error code
};

struct PrinterPortsRec {
  std::array<PortSink, kPrinterPorts> ports;
  std::vector<pid_t> finishing;  // commands whose pipe is closed, not yet reaped
  int stallLimitMs = 3000;
  bool exitHookInstalled = false;
};

PrinterPortsRec gPrinters;

bool ExecutableOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + std::string(name);
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

bool ValidPort(int port) { return port >= 0 && port < kPrinterPorts; }

// A command ends its job on its own time; reap it when it has.
void ReapChild(PortSink& sink) {
  if (sink.child > 0 && waitpid(sink.child, nullptr, WNOHANG) != 0) sink.child = -1;
}

// Commands that have finished their jobs since are reaped.
void ReapFinishing() {
  auto& list = gPrinters.finishing;
  list.erase(std::remove_if(list.begin(), list.end(), [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
             list.end());
}

void CloseSink(PortSink& sink) {
  if (sink.fd >= 0) close(sink.fd);
  sink.fd = -1;
  ReapChild(sink);
  // A command still busy finishes its job on its own; it is reaped later.
  if (sink.child > 0) gPrinters.finishing.push_back(sink.child);
  sink.child = -1;
  sink.failed = false;
  sink.error = 0;
}

void CloseAllAtExit() { EndPrinterJobs(); }

bool OpenCommand(PortSink& sink, const std::string& command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The command reads the pipe; what it says (lp names its job) must not
  // reach the screen the program draws.
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char sh[] = "/bin/sh";
  char dashC[] = "-c";
  std::string cmd = command;
  char* argv[] = {sh, dashC, cmd.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, sh, &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return false;
  }
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  sink.fd = fds[1];
  sink.child = pid;
  return true;
}

bool OpenFile(PortSink& sink, const std::string& path) {
  // Non-blocking, so that a FIFO without a reader is refused at once
  // instead of holding the program.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    // The file is made when it is missing: only its directory can be.
    sink.error = errno == ENOENT || errno == ENOTDIR ? std::uint16_t{dos::kPathNotFound} : dos::ErrnoToDos(errno, true);
    if (sink.error == dos::kOk || errno == ENXIO) sink.error = dos::kWriteFault;
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    sink.error = dos::kAccessDenied;
    return false;
  }
  sink.fd = fd;
  return true;
}

// The sink of the port open, or false (and the port failed).
bool EnsureOpen(int port) {
  PortSink& sink = gPrinters.ports[port];
  if (sink.failed) return false;
  if (sink.fd >= 0) return true;
  if (!gPrinters.exitHookInstalled) {
    std::atexit(CloseAllAtExit);
    gPrinters.exitHookInstalled = true;
  }
  const std::string sinkText = PrinterSinkOf(port);
  bool ok = false;
  if (!sinkText.empty()) ok = sinkText[0] == '|' ? OpenCommand(sink, sinkText.substr(1)) : OpenFile(sink, sinkText);
  if (!ok) {
    sink.failed = true;
    if (sinkText.empty()) sink.error = kPrinterOutOfPaper;
    if (sink.error == 0) sink.error = dos::kWriteFault;
  }
  return ok;
}

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One write with SIGPIPE held back: a reader that has gone gives EPIPE, and
// the signal it raised is taken away before it is let through again.
ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t len) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
  const ssize_t n = write(fd, data, len);
  const int err = errno;
  if (n < 0 && err == EPIPE && !wasPending) {
    const timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
}

}  // namespace

std::string PrinterSinkOf(int port) {
  if (!ValidPort(port)) return "";
  const std::string name = "MORV_LPT" + std::to_string(port + 1);
  if (const char* value = std::getenv(name.c_str())) return value;
  if (port == 0 && ExecutableOnPath("lp")) return "|lp";
  return "";
}

std::uint16_t PrinterPortError(int port) { return ValidPort(port) ? gPrinters.ports[port].error : 0; }

int PrinterPortCount() {
  int n = 0;
  for (int p = 0; p < kPrinterPorts; ++p)
    if (!PrinterSinkOf(p).empty()) ++n;
  return n;
}

std::uint8_t PrinterSendBytes(int port, const std::uint8_t* bytes, std::size_t count, std::size_t& sent) {
  sent = 0;
  if (!ValidPort(port) || !EnsureOpen(port)) return kPrinterNotReady;
  PortSink& sink = gPrinters.ports[port];
  std::int64_t giveUpAt = NowMs() + gPrinters.stallLimitMs;
  while (sent < count) {
    const ssize_t n = WriteWithoutSigpipe(sink.fd, bytes + sent, count - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      giveUpAt = NowMs() + gPrinters.stallLimitMs;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const std::int64_t left = giveUpAt - NowMs();
      if (left > 0) {
        pollfd pfd{sink.fd, POLLOUT, 0};
        poll(&pfd, 1, static_cast<int>(left));
        continue;
      }
    }
    // Gone, full or stuck: the port stays failed until the job ends.
    sink.failed = true;
    sink.error = dos::kWriteFault;
    ReapChild(sink);
    return kPrinterNotReady;
  }
  return kPrinterOk;
}

void EndPrinterJobs() {
  for (auto& sink : gPrinters.ports) CloseSink(sink);
  ReapFinishing();
}

void SetPrinterStallLimit(int ms) { gPrinters.stallLimitMs = ms < 0 ? 0 : ms; }

}  // namespace morv
