// Printer ports over host sinks and the printer stream: file and command
// sinks, ports without a sink, sinks that fail, and the pending error.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/printer_port.h"
#include "platform/printer_stream.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

using testing::TempDrive;

// One byte through the port, its status back.
std::uint8_t Send(int port, char byte) {
  const auto b = static_cast<std::uint8_t>(byte);
  std::size_t sent = 0;
  const std::uint8_t status = PrinterSendBytes(port, &b, 1, sent);
  // The count must agree with the status: a refused byte may not be reported as sent.
  EXPECT_EQ(sent, status == kPrinterOk ? 1u : 0u);
  return status;
}

// The environment, the port jobs and the stream outlive a single test, so both ends of the fixture
// reset them. TearDown runs before drive_ is destroyed, which ends the jobs while their files'
// directory still exists.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"MORV_LPT1", "MORV_LPT2", "MORV_LPT3"}) unsetenv(name);
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);  // no lp: LPT1 has no sink unless a test names one
    EndPrinterJobs();
    InitPrinterStream();
  }
  void TearDown() override {
    EndPrinterJobs();
    setenv("PATH", savedPath_.c_str(), 1);
    for (const char* name : {"MORV_LPT1", "MORV_LPT2", "MORV_LPT3"}) unsetenv(name);
    // One test lowers the limit to 100, and the setting would otherwise carry over into later
    // tests.
    SetPrinterStallLimit(3000);
  }

  // Waits a little for a command sink to have written its file.
  static std::string WaitForContent(const TempDrive& drive, const std::string& rel, std::size_t size) {
    // The command is a separate process and may still be writing after the job has ended. 200
    // polls of 10 ms give it about two seconds; after that the caller compares whatever is there.
    for (int i = 0; i < 200; ++i) {
      const std::string got = drive.read(rel);
      if (got.size() >= size) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return drive.read(rel);
  }

  std::string savedPath_;
  TempDrive drive_;
};

TEST_F(PrinterTest, AFileSinkIsAppendedToAndEveryByteIsPrinted) {
  drive_.write("OUT.PRN", "before\n");
  setenv("MORV_LPT2", drive_.host("OUT.PRN").c_str(), 1);
  EXPECT_EQ(PrinterPortCount(), 1);
  // Ports count from 0 here but SelectPrinter counts from 1, so port 1 and printer 2 are both LPT2
  // and write to the same file.
  EXPECT_EQ(Send(1, 'x'), kPrinterOk);
  SelectPrinter(2);
  PrinterWriteLine("a line");
  PrinterWrite(std::string(300, 'y'));  // more than the stream's buffer
  PrinterFlush();
  EndPrinterJobs();
  EXPECT_EQ(drive_.read("OUT.PRN"), "before\nxa line\r\n" + std::string(300, 'y'));
  EXPECT_EQ(PrinterStream().pendingError, 0);
}

TEST_F(PrinterTest, APortWithoutASinkIsNotReadyAndStopsTheStream) {
  setenv("MORV_LPT1", drive_.host("LPT1.PRN").c_str(), 1);
  EXPECT_EQ(PrinterSinkOf(1), "");
  EXPECT_EQ(Send(1, 'x'), kPrinterNotReady);
  EXPECT_EQ(Send(3, 'x'), kPrinterNotReady);  // no such port

  SelectPrinter(2);
  PrinterWriteLine("lost");
  // The error is expected right after the line, without a call to PrinterFlush.
  EXPECT_EQ(PrinterStream().pendingError, kPrinterNotReady);
  EXPECT_EQ(PrinterStream().errorCode, 28) << "no printer reads as one out of paper";
  // Once failed, the stream skips everything, even after the port would work.
  setenv("MORV_LPT2", drive_.host("LPT2.PRN").c_str(), 1);
  PrinterWriteLine("skipped");
  EXPECT_FALSE(drive_.exists("LPT2.PRN"));
  // A new selection starts afresh.
  SelectPrinter(2);
  EXPECT_EQ(PrinterStream().errorCode, 0);
  PrinterWriteLine("printed");
  EndPrinterJobs();
  EXPECT_EQ(drive_.read("LPT2.PRN"), "printed\r\n");
}

TEST_F(PrinterTest, SelectPrinterTakesOneToThreeAndOtherwiseLpt1) {
  // Each pair is the number given and the zero-based port expected: 3 gives port 2, while 0, 4 and
  // 255 fall back to port 0.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 0}, {255, 0}};
  for (const auto& [n, port] : cases) {
    SelectPrinter(static_cast<std::uint8_t>(n));
    EXPECT_EQ(SelectedPrinterPort(), port) << n;
  }
}

TEST_F(PrinterTest, ASinkThatCannotBeOpenedIsNotReadyAtOnce) {
  drive_.mkdir("DIR");
  // A FIFO nobody reads is refused instead of holding the program.
  const std::string fifo = drive_.host("FIFO").string();
  // Opening a FIFO for writing normally blocks until a reader appears, so a plain open would hang
  // the test here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::uint16_t> unopenable[] = {
      {drive_.host("DIR").string(), 5},                // access denied
      {drive_.host("NO/SUCH/DIR/X.PRN").string(), 3},  // path not found
      {fifo, 29},                                      // write fault
  };
  for (const auto& [sink, error] : unopenable) {
    setenv("MORV_LPT1", sink.c_str(), 1);
    // A failed port stays failed until its job ends; without this the second sink would still show
    // the first one's error.
    EndPrinterJobs();
    EXPECT_EQ(PrinterPortError(0), 0) << sink << ": a new job has no fault yet";
    EXPECT_EQ(Send(0, 'x'), kPrinterNotReady) << sink;
    EXPECT_EQ(Send(0, 'y'), kPrinterNotReady) << sink << ": failed until the job ends";
    EXPECT_EQ(PrinterPortError(0), error) << sink;
  }
}

TEST_F(PrinterTest, ASinkThatFailsAWriteIsAWriteFault) {
  // This device opens normally and fails each write for lack of space, so the fault comes from
  // writing and not from opening.
  setenv("MORV_LPT1", "/dev/full", 1);
  SelectPrinter(1);
  PrinterWriteLine("no room");
  EXPECT_EQ(PrinterStream().pendingError, kPrinterNotReady);
  EXPECT_EQ(PrinterStream().errorCode, 29);
}

TEST_F(PrinterTest, ACommandSinkGetsTheBytesThroughAPipe) {
  // The fixture's PATH leads nowhere, and the shell has to find cat.
  setenv("PATH", "/usr/bin:/bin", 1);
  const std::string out = drive_.host("PIPED.PRN").string();
  setenv("MORV_LPT3", ("|cat > '" + out + "'").c_str(), 1);
  SelectPrinter(3);
  PrinterWriteLine("through the pipe");
  PrinterWriteLine("\x0C");
  EndPrinterJobs();
  // 16 characters and CR LF make 18 bytes, the form feed and its CR LF 3 more: 21 in all.
  EXPECT_EQ(WaitForContent(drive_, "PIPED.PRN", 21), "through the pipe\r\n\x0C\r\n");
}

TEST_F(PrinterTest, ACommandThatEndsEarlyStopsPrintingWithoutASignal) {
  // exit is built into the shell, so this command needs no usable PATH.
  setenv("MORV_LPT1", "|exit 0", 1);
  SelectPrinter(1);
  const std::string line(100, 'z');
  // The first line may still fit into the pipe before the command is gone; the pause lets it end,
  // so that later writes meet a pipe without a reader. The bound of 2000 keeps a missing error
  // from looping forever.
  for (int i = 0; i < 2000 && PrinterStream().pendingError == 0; ++i) {
    PrinterWriteLine(line);
    if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the command end
  }
  EXPECT_EQ(PrinterStream().pendingError, kPrinterNotReady);
  EXPECT_EQ(PrinterStream().errorCode, 29);
  sigset_t pending;
  // sigpending shows signals that were raised while blocked. A SIGPIPE left there would strike as
  // soon as it was unblocked, and by default it ends the process.
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);  // taken away, not left waiting
}

TEST_F(PrinterTest, ACommandThatReadsNothingIsGivenUpInsteadOfHanging) {
  SetPrinterStallLimit(100);
  setenv("PATH", "/usr/bin:/bin", 1);
  setenv("MORV_LPT1", "|sleep 5", 1);
  SelectPrinter(1);
  const auto start = std::chrono::steady_clock::now();
  const std::string line(1000, 'q');
  // Up to 1000 lines of 1002 bytes are about a megabyte, far more than a pipe holds by default, so
  // the writes must stall while the command sleeps.
  for (int i = 0; i < 1000 && PrinterStream().pendingError == 0; ++i) PrinterWriteLine(line);
  EXPECT_EQ(PrinterStream().pendingError, kPrinterNotReady);
  // Four seconds is less than the command's sleep of five, so merely waiting for it to end would
  // fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(PrinterTest, Lpt1DefaultsToLpOnThePath) {
  drive_.write("bin/lp", "#!/bin/sh\ncat > \"$(dirname \"$0\")/job\"\n");
  ASSERT_EQ(chmod(drive_.host("bin/lp").c_str(), 0755), 0);
  setenv("PATH", drive_.host("bin").c_str(), 1);
  EXPECT_EQ(PrinterSinkOf(0), "|lp");
  EXPECT_EQ(PrinterSinkOf(1), "");
  EXPECT_EQ(PrinterPortCount(), 1);
  setenv("PATH", ("/usr/bin:/bin:" + drive_.host("bin").string()).c_str(), 1);
  SelectPrinter(1);
  PrinterWriteLine("to lp");
  EndPrinterJobs();
  EXPECT_EQ(WaitForContent(drive_, "bin/job", 7), "to lp\r\n");
}

}  // namespace
}  // namespace morv
