// The writer lock of a directory: one holder at a time, whatever path,
// drive mapping or link leads to the directory; a bounded wait that is told
// and may be ended; the host's refusal of locks taken for what it is.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/directory_lock.h"
#include "platform/dos_errors.h"
#include "platform/fault_injection.h"
#include "support/temp_drive.h"

namespace morv::dos {
namespace {

using morv::testing::TempDrive;

TEST(DirectoryLock, OneHolderWhateverPathLeadsToTheDirectory) {
  TempDrive other('D');
  other.mkdir("lib");
  const std::string lib = other.host("lib").string();
  std::filesystem::create_directory_symlink(lib, other.host("link"));
  // C: maps the library's directory itself, D: its parent.
  TempDrive drive('C', "D=" + other.host().string());
  ConfigureDrives("C=" + lib + ";D=" + other.host().string(), lib);
  DirectoryLock held;
  ASSERT_EQ(held.Acquire("D:\\LIB", 0), kOk);
  for (const char* path : {"D:\\LIB", "C:\\", "D:\\LINK"}) {
    DirectoryLock second;
    EXPECT_EQ(second.Acquire(path, 0), kSharingViolation) << path;
  }
  EXPECT_TRUE(held.Covers("C:\\ANSI.MRV"));
  EXPECT_TRUE(held.Covers("D:\\LINK\\ANSI.MRV"));
  EXPECT_FALSE(held.Covers("D:\\ANSI.MRV"));
  held.Release();
  DirectoryLock now;
  EXPECT_EQ(now.Acquire("D:\\LINK", 0), kOk);
}

TEST(DirectoryLock, TheWaitIsToldAndMayBeEnded) {
  TempDrive drive;
  drive.mkdir("LIB");
  DirectoryLock held;
  ASSERT_EQ(held.Acquire("C:\\LIB", 0), kOk);
  int told = 0;
  DirectoryLock waiting;
  EXPECT_EQ(waiting.Acquire("C:\\LIB", 250, [&](int waited) {
    EXPECT_GE(waited, 0);
    ++told;
    return true;
  }),
            kSharingViolation);
  EXPECT_GE(told, 2);  // at once, and again while it waited
  told = 0;
  EXPECT_EQ(waiting.Acquire("C:\\LIB", 60000, [&](int) { return ++told < 2; }), kSharingViolation);
  EXPECT_EQ(told, 2);
}

TEST(DirectoryLock, NoLockAndNoDirectoryAreRefused) {
  TempDrive drive;
  drive.mkdir("LIB");
  DirectoryLock lock;
  EXPECT_EQ(lock.Acquire("C:\\NONE", 0), kPathNotFound);
  FaultPlan plan;
  plan.lockError = ENOLCK;
  SetFaultPlan(plan);
  EXPECT_EQ(lock.Acquire("C:\\LIB", 0), kLockViolation);
  ClearFaultPlan();
  EXPECT_FALSE(lock.Covers("C:\\LIB\\ANSI.MRV"));
  EXPECT_EQ(lock.Acquire("C:\\LIB", 0), kOk);
}

}  // namespace
}  // namespace morv::dos
