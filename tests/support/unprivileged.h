// Running part of a test as a user the host refuses things to.
//
// A directory nobody may read, a library nobody may write: root is refused
// none of that, and CI runs the tests as root. RunUnprivileged runs a test's
// body as an ordinary user there, and simply runs it when the tests already
// run as one, so the same body checks the same behaviour in both places.
//
//   TEST(DosFiles, UnreadableDirectoryIsNotFound) {
//     TempDrive drive;
//     drive.write("LOCKED/FILE.TXT", "x");
//     RunUnprivileged({drive.host()}, [&] {
//       chmod(drive.host("LOCKED").c_str(), 0);
//       EXPECT_NE(FindFirst(...), kOk);
//     });
//   }
//
// What a caller may rely on:
// - Not root (effective uid other than 0): `body` runs right here, in this
//   process, and its failures are its own, as written; `owned` is left
//   alone.
// - Root: the process forks, and the parent waits for the child. The child
//   hands every path in `owned`, and everything below it, to the user
//   "nobody" (from the user database; uid and gid 65534 where there is
//   none): owner and group change, modes do not. It then drops to that user
//   for good (no supplementary groups, then the gid, then the uid; it checks
//   that it cannot become root again), checks that it can read, write and
//   (for a directory) enter each path in `owned`, runs `body`, and ends
//   without running exit handlers or destructors. Pass the TempDrive's root
//   (host()) so the body finds the drive as its owner would; the directories
//   above it must be open to others (the system's temporary folder is).
//   Afterwards the paths stay the user's; root still removes them, so
//   TempDrive cleans up as usual.
// - The body may use every gtest assertion. Each failure in the child fails
//   the test in the parent at the same file and line, with the same message,
//   marked "[as uid N]"; in the parent they are non-fatal, so the call
//   returns and the test goes on after it. A fatal assertion ends the body as
//   usual. A GTEST_SKIP in the body skips the test. An exception that leaves
//   the body, a crash or an exit inside it fails the test, saying how the
//   child ended. The failures go straight to the parent: inside the body,
//   HasFailure() and its kin do not see them.
// - Only the file system is shared with the child. What the body changes in
//   memory - variables captured by reference, fixture members, the DOS
//   layer's state - stays in the child: make every check inside the body.
//   The child starts with a copy of everything the parent had at the call
//   (drive map, current directories, open handles).
// - When the user cannot be taken (no permission to change owners or ids: a
//   container without those capabilities, a user namespace without that uid),
//   the test is skipped (GTEST_SKIP) with the reason, and `body` never runs.
//   A skip does not end the calling test either: make the call its last
//   statement, or look at IsSkipped() after it.
// - The child has only the calling thread. Whatever the body needs threads
//   for (a packing pool, say) must be started inside the body; call it while
//   no other thread of the test is at work.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace morv::testing {

namespace unprivileged_detail {

// What the child tells the parent, one record each: a kind letter, the
// file, the line and the message, each ended by a NUL byte.
//   F  a failure in the body (file empty: not at an assertion)
//   S  the test is skipped (by the body, or because the user cannot be taken)
//   X  the body did not run, and why: a failure
//   D  the body came back
inline void Send(int fd, char kind, std::string_view file, int line, std::string_view message) {
  std::string record(1, kind);
  record += file;
  record += '\0';
  record += std::to_string(line);
  record += '\0';
  record += message;
  record += '\0';
  std::string_view left = record;
  while (!left.empty()) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    left.remove_prefix(static_cast<std::size_t>(n));
  }
}

// In the child, in place of whatever reported the test's results until then
// (gtest itself, or an EXPECT_NONFATAL_FAILURE around the call): every
// failure and skip goes to the parent as it happens, so those before a crash
// are not lost. gtest asks the calling thread's reporter first and the
// process-wide one for other threads; the child takes over both.
class ForwardResults : public ::testing::ScopedFakeTestPartResultReporter {
 public:
  ForwardResults(int fd, InterceptMode mode) : ScopedFakeTestPartResultReporter(mode, &Unused()), fd_(fd) {}
  void ReportTestPartResult(const ::testing::TestPartResult& result) override {
    if (result.type() == ::testing::TestPartResult::kSuccess) return;
    const char kind = result.skipped() ? 'S' : 'F';
    Send(fd_, kind, result.file_name() != nullptr ? result.file_name() : "", result.line_number(),
         result.message());
  }

 private:
  static ::testing::TestPartResultArray& Unused() {
    static ::testing::TestPartResultArray results;
    return results;
  }
  int fd_;
};

inline std::string Failed(const char* what, const std::string& path = "") {
  std::string text = what;
  if (!path.empty()) text += " " + path;
  return text + ": " + std::strerror(errno);
}

// As root, in the child: `owned` to uid/gid, then the ids dropped for good.
// Empty when that worked, else why not.
inline std::string BecomeUser(const std::vector<std::filesystem::path>& owned, uid_t uid, gid_t gid) {
  for (const auto& root : owned) {
    if (lchown(root.c_str(), uid, gid) != 0) return Failed("cannot hand over", root.string());
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (lchown(it->path().c_str(), uid, gid) != 0) return Failed("cannot hand over", it->path().string());
    }
    if (ec) return "cannot walk " + root.string() + ": " + ec.message();
  }
  if (setgroups(0, nullptr) != 0) return Failed("setgroups");
  if (setgid(gid) != 0) return Failed("setgid");
  if (setuid(uid) != 0) return Failed("setuid");
  if (setuid(0) == 0 || geteuid() == 0 || getegid() == 0) return "the ids were dropped, but root can be had back";
  return {};
}

struct Record {
  char kind;
  std::string file;
  int line;
  std::string message;
};

inline std::vector<Record> Parse(const std::string& bytes) {
  std::vector<Record> records;
  std::size_t at = 0;
  const auto field = [&](std::string& out) {
    const std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return false;
    out.assign(bytes, at, end - at);
    at = end + 1;
    return true;
  };
  while (at < bytes.size()) {
    Record r{bytes[at++], {}, 0, {}};
    std::string line;
    if (!field(r.file) || !field(line) || !field(r.message)) break;  // cut off by a crash
    r.line = std::atoi(line.c_str());
    records.push_back(std::move(r));
  }
  return records;
}

inline std::string HowItEnded(int status) {
  if (WIFSIGNALED(status)) return "it was ended by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "it exited with code " + std::to_string(WEXITSTATUS(status));
  return "it ended with status " + std::to_string(status);
}

}  // namespace unprivileged_detail

inline void RunUnprivileged(const std::vector<std::filesystem::path>& owned, const std::function<void()>& body) {
  namespace d = unprivileged_detail;
  if (geteuid() != 0) {
    body();
    return;
  }
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* pw = getpwnam("nobody"); pw != nullptr) {
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  const std::string as = "[as uid " + std::to_string(uid) + "] ";

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "RunUnprivileged: " << d::Failed("pipe");
    return;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "RunUnprivileged: " << d::Failed("fork");
    close(pipeFds[0]);
    close(pipeFds[1]);
    return;
  }
  if (child == 0) {
    close(pipeFds[0]);
    const int out = pipeFds[1];
    const std::string whyNot = d::BecomeUser(owned, uid, gid);
    if (!whyNot.empty()) {
      d::Send(out, 'S', "", 0, "cannot run as uid " + std::to_string(uid) + ": " + whyNot);
      _exit(0);
    }
    for (const auto& path : owned) {
      std::error_code ec;
      const int mode = std::filesystem::is_directory(path, ec) ? R_OK | W_OK | X_OK : R_OK | W_OK;
      if (access(path.c_str(), mode) != 0) {
        d::Send(out, 'X', "", 0,
                d::Failed("cannot reach", path.string()) + " (the directories above it must be open to others)");
        _exit(0);
      }
    }
    const d::ForwardResults forwardOthers(out, d::ForwardResults::INTERCEPT_ALL_THREADS);
    const d::ForwardResults forwardHere(out, d::ForwardResults::INTERCEPT_ONLY_CURRENT_THREAD);
    try {
      body();
    } catch (const std::exception& e) {
      d::Send(out, 'F', "", 0, std::string("an exception left the body: ") + e.what());
    } catch (...) {
      d::Send(out, 'F', "", 0, "an exception of unknown type left the body");
    }
    d::Send(out, 'D', "", 0, "");
    std::fflush(nullptr);
    _exit(0);
  }

  close(pipeFds[1]);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  bool cameBack = false;  // or did not run, and said why
  const std::string* skip = nullptr;
  const std::vector<d::Record> records = d::Parse(bytes);
  for (const d::Record& r : records) {
    if (r.kind == 'D' || r.kind == 'X') cameBack = true;
    if (r.kind == 'S' && skip == nullptr) skip = &r.message;
    if (r.kind != 'F' && r.kind != 'X') continue;
    if (r.file.empty()) {
      ADD_FAILURE() << as << r.message;
    } else {
      ADD_FAILURE_AT(r.file.c_str(), r.line) << as << r.message;
    }
  }
  if (!cameBack && skip == nullptr) {
    ADD_FAILURE() << as << "the body did not come back: " << d::HowItEnded(status);
  } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    ADD_FAILURE() << as << "the body came back, but then " << d::HowItEnded(status);
  }
  if (skip != nullptr) GTEST_SKIP() << *skip;
}

}  // namespace morv::testing
