// The run-time error hook: where each kind of error goes, what the handler
// is told, resuming after a checked result, and the standard ending of
// the errors that never reach the handler (in child processes).
#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <unistd.h>

#include "platform/critical_section.h"
#include "platform/break_signals.h"
#include "platform/screen/exit_chain.h"
#include "platform/screen/runtime_error_hook.h"
#include "platform/screen/screen_kit.h"

namespace morv {
namespace {

// ---- The trap's decisions ----

TEST(RuntimeErrorRoute, EachKindOfErrorGoesWhereTheTrapSends) {
  struct Case {
    std::uint16_t number;
    ErrorOrigin origin;
    bool coprocessorSeen;
    TrapRoute route;
    const char* what;
  };
  // The number alone does not decide the route: 200 goes to the handler as a checked or integer
  // division, but to the standard ending when it comes from a floating-point signal. An exception
  // already seen overrides the rest, so even 2 and an integer division end the run then.
  const Case cases[] = {
      {2, ErrorOrigin::Checked, false, TrapRoute::Handler, "input/output: file not found"},
      {101, ErrorOrigin::Checked, false, TrapRoute::Handler, "input/output: disk write error"},
      {152, ErrorOrigin::Checked, false, TrapRoute::Handler, "input/output: drive not ready"},
      {200, ErrorOrigin::Checked, false, TrapRoute::Handler, "checked division"},
      {200, ErrorOrigin::DivideSignal, false, TrapRoute::Handler, "integer division (SIGFPE)"},
      {201, ErrorOrigin::Checked, false, TrapRoute::Handler, "range check"},
      {204, ErrorOrigin::Checked, false, TrapRoute::Handler, "invalid pointer"},
      {205, ErrorOrigin::Checked, false, TrapRoute::Handler, "floating-point error raised by the program"},
      {207, ErrorOrigin::Checked, false, TrapRoute::Handler, "the last number below 208"},
      {202, ErrorOrigin::Checked, false, TrapRoute::StandardEnding, "stack overflow"},
      {203, ErrorOrigin::Checked, false, TrapRoute::StandardEnding, "heap overflow"},
      {203, ErrorOrigin::HeapExhausted, false, TrapRoute::StandardEnding, "std::bad_alloc"},
      {208, ErrorOrigin::Checked, false, TrapRoute::StandardEnding, "208 and above"},
      {255, ErrorOrigin::Checked, false, TrapRoute::StandardEnding, "255"},
      {200, ErrorOrigin::FloatSignal, false, TrapRoute::StandardEnding, "floating-point division"},
      {205, ErrorOrigin::FloatSignal, false, TrapRoute::StandardEnding, "floating-point overflow"},
      {216, ErrorOrigin::CrashSignal, false, TrapRoute::StandardEnding, "crash signal"},
      {2, ErrorOrigin::Checked, true, TrapRoute::StandardEnding, "after a floating-point exception"},
      {200, ErrorOrigin::DivideSignal, true, TrapRoute::StandardEnding, "division after a floating-point exception"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RouteRuntimeError(c.number, c.origin, c.coprocessorSeen), c.route) << c.what;
  }
}

TEST(RuntimeErrorEnding, LineAndAddressForms) {
  // The upper 16 bits stand before the colon and the lower 16 after it, each padded to four
  // uppercase digits: 0x0001ABCD splits into 0001 and ABCD.
  EXPECT_EQ(ErrorAddressText(0x0001ABCD), "0001:ABCD");
  EXPECT_EQ(ErrorAddressText(0), "0000:0000");
  EXPECT_EQ(ErrorAddressText(0x12345678), "1234:5678");
  EXPECT_EQ(ErrorAddressText(0xFFFFFFFF), "FFFF:FFFF");
}

TEST(RuntimeErrorEnding, AddressesCountFromTheLoadImage) {
  // The function's own address serves as a sample of program code, so its offset must not be 0,
  // the value that means no address in the program.
  const std::uint32_t here = ImageRelativeAddress(reinterpret_cast<const void*>(&ImageRelativeAddress));
  EXPECT_NE(here, 0u);
  int onTheStack = 0;
  EXPECT_EQ(ImageRelativeAddress(&onTheStack), 0u);  // not code of the program
  EXPECT_EQ(ImageRelativeAddress(nullptr), 0u);
}

// ---- The handler and resuming ----

struct Seen {
  int calls = 0;
  std::uint16_t number = 0;
  std::uint32_t address = 0;
  std::uint16_t ioResult = 0;
};
// The handler is a plain function without arguments, so what it saw has to travel to the test
// through this global.
Seen gSeen;

// Copies what the run time reports into gSeen and returns true, which asks for the program to go
// on after the failed check. Reading IoResult here also clears it, so a test that reads it
// afterwards gets 0.
bool RecordAndResume() {
  ++gSeen.calls;
  gSeen.number = RuntimeExitCode();
  gSeen.address = RuntimeErrorAddress();
  gSeen.ioResult = IoResult();
  return true;
}

class RuntimeErrorHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal check, because without the trap the test bodies would have nothing to observe.
    ASSERT_TRUE(InstallTrap());
    SetErrorHandler(true, RecordAndResume);
    gSeen = Seen{};
  }
  // Takes the handler out but leaves the trap enabled, so a test that switched the trap off does
  // not affect the next one.
  void TearDown() override { SetErrorHandler(true, nullptr); }
};

TEST_F(RuntimeErrorHandlerTest, CheckedResultsReachTheHandlerWithNumberAndCallersAddress) {
  IoCheck(0);
  EXPECT_EQ(gSeen.calls, 0) << "nothing failed";

  IoCheck(2);
  EXPECT_EQ(gSeen.calls, 1);
  EXPECT_EQ(gSeen.number, 2);
  EXPECT_EQ(gSeen.ioResult, 2) << "the pending input/output result is still set for the handler";
  EXPECT_NE(gSeen.address, 0u) << "an address inside the program";
  EXPECT_EQ(IoResult(), 0) << "reading it cleared it";
  // The second call passes the same number from another place in the code, so only the caller's
  // address can differ between the two.
  const std::uint32_t first = gSeen.address;
  IoCheck(2);
  EXPECT_NE(gSeen.address, first) << "each call has an address of its own";

  // Every number below 208 but 202 and 203 reaches the handler.
  for (std::uint16_t number : {150, 200, 201, 204, 207}) {
    // Cleared on each pass, so that a count of 1 belongs to this number alone.
    gSeen = Seen{};
    IoCheck(number);
    EXPECT_EQ(gSeen.calls, 1) << number;
    EXPECT_EQ(gSeen.number, number);
  }
}

// An enabled trap with a null handler behaves like a handler that resumes: IoCheck returns. Nobody
// has read the input/output result, so unlike after RecordAndResume it is still 101 here.
TEST_F(RuntimeErrorHandlerTest, WithoutAHandlerTheProgramGoesOn) {
  SetErrorHandler(true, nullptr);
  IoCheck(101);
  EXPECT_EQ(RuntimeExitCode(), 101) << "recorded as the run time would";
  EXPECT_EQ(IoResult(), 101);
}

// Returning false refuses to resume, which leads to the standard ending.
bool EndTheRun() { return false; }

// Used where the handler must stay out of it. Status 43 and the message both differ from what
// those tests expect, and _exit leaves at once without running exit steps.
bool ReportAndLeaveIfCalled() {
  std::fprintf(stderr, "the handler was called\n");
  _exit(43);
}

TEST_F(RuntimeErrorHandlerTest, AHandlerThatDoesNotResumeGivesTheStandardEnding) {
  SetErrorHandler(true, EndTheRun);
  // EXPECT_EXIT runs the statement in a child process, so the ending stops only the child. The
  // error number is also the exit status.
  EXPECT_EXIT(IoCheck(152), ::testing::ExitedWithCode(152),
              "^Runtime error 152 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
}

// The fixture's handler would resume, and then the child would come back from IoCheck instead of
// exiting. Ending with the number as status therefore shows that the handler was passed over.
TEST_F(RuntimeErrorHandlerTest, StackAndHeapOverflowNeverReachTheHandler) {
  EXPECT_EXIT(IoCheck(203), ::testing::ExitedWithCode(203), "^Runtime error 203 at ");
  EXPECT_EXIT(IoCheck(202), ::testing::ExitedWithCode(202), "^Runtime error 202 at ");
  EXPECT_EXIT(IoCheck(210), ::testing::ExitedWithCode(210), "^Runtime error 210 at ");
  EXPECT_EQ(gSeen.calls, 0);
}

TEST_F(RuntimeErrorHandlerTest, ADisabledTrapEndsEveryError) {
  // Disabled is not the same as enabled without a handler: here even error 5, which could be
  // handled, ends the program. Enabling the trap again at the end restores the normal route.
  SetErrorHandler(false, nullptr);
  EXPECT_EXIT(IoCheck(5), ::testing::ExitedWithCode(5), "^Runtime error 5 at ");
  SetErrorHandler(true, RecordAndResume);
  IoCheck(5);
  EXPECT_EQ(gSeen.calls, 1);
}

// Counted in the child process, whose copy starts at 0, so the printed number tells how often the
// steps ran in that one ending.
int gStepsRun = 0;
void ProgramExitSteps() {
  ++gStepsRun;
  std::fprintf(stderr, "exit steps %d\n", gStepsRun);
}

TEST_F(RuntimeErrorHandlerTest, TheStandardEndingRunsTheProgramsExitStepsFirstAndOnce) {
  // Installed in the parent before the child is made, so the child inherits the step. It is
  // removed afterwards to keep its output out of other tests' endings.
  InstallExitStep(ProgramExitSteps);
  SetErrorHandler(true, EndTheRun);
  EXPECT_EXIT(IoCheck(201), ::testing::ExitedWithCode(201), "^exit steps 1\nRuntime error 201 at [0-9A-F:]{9}\\.\n$");
  RemoveExitStep(ProgramExitSteps);
}

TEST_F(RuntimeErrorHandlerTest, NormalEndsAndBreaksPassWithoutTheHandlerOrAMessage) {
  SetErrorHandler(true, ReportAndLeaveIfCalled);
  // The empty pattern demands that standard error stays silent, and status 0 rules out the 43 of a
  // called handler.
  EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "^$");
  // PostBreak only records the break; Delay is the wait point that takes it. With no break handler
  // set, the process ends there with status 255.
  EXPECT_EXIT(
      {
        StartHeadlessScreen();
        SetBreakHandler(nullptr);
        PostBreak(SIGINT);
        Delay(1);
      },
      ::testing::ExitedWithCode(255), "^$");
}

// ---- Signals and heap exhaustion ----

// Results go here, so that no division is left out as unused.
volatile double gResult = 0;

// The volatile divisor keeps the division from being worked out or dropped at compile time, and
// the attributes keep the sanitizer from reporting it first. A zero divisor then raises the real
// SIGFPE.
__attribute__((noinline, no_sanitize("undefined"))) void HardwareDivide(int a, int b) {
  volatile int divisor = b;
  gResult = a / divisor;
}

// Prints what the handler can read and leaves with 42, a status no standard ending here uses.
// _exit does not flush stdio, hence the flush before it.
bool ReportAndLeave() {
  std::fprintf(stderr, "handler: %u at %s io %u\n", RuntimeExitCode(), ErrorAddressText(RuntimeErrorAddress()).c_str(),
               IoResult());
  std::fflush(stderr);
  _exit(42);
}

TEST_F(RuntimeErrorHandlerTest, AnIntegerDivisionSignalReachesTheHandler) {
  SetErrorHandler(true, ReportAndLeave);
  // The result printed is 0 because a division leaves no input/output error pending, unlike
  // IoCheck.
  EXPECT_EXIT(HardwareDivide(7, 0), ::testing::ExitedWithCode(42),
              "handler: 200 at [0-9A-F]{4}:[0-9A-F]{4} io 0");
}

TEST_F(RuntimeErrorHandlerTest, ASignalCannotBeResumedAndEndsWithTheStandardEnding) {
  // The fixture's handler returns true here, yet the child still ends with 200: the answer counts
  // only for checked results.
  EXPECT_EXIT(HardwareDivide(7, 0), ::testing::ExitedWithCode(200), "^Runtime error 200 at ");
}

// Division by zero in floating point is named separately because the undefined group does not
// cover it.
__attribute__((noinline, no_sanitize("undefined", "float-divide-by-zero"))) void FloatDivide(double a, double b) {
  volatile double divisor = b;
  gResult = a / divisor;
}

TEST_F(RuntimeErrorHandlerTest, FloatingPointExceptionsGetTheStandardEnding) {
  SetErrorHandler(true, ReportAndLeave);
  // Floating-point exceptions are masked by default, and 1.0 / 0.0 would quietly give infinity.
  // Unmasking happens inside the child, so the parent's settings stay as they were.
  EXPECT_EXIT(
      {
        feenableexcept(FE_DIVBYZERO);
        FloatDivide(1.0, 0.0);
      },
      ::testing::ExitedWithCode(200), "^Runtime error 200 at ");
  // The quotient would be about 1e616, far above the largest double of about 1.8e308, so it
  // overflows with a divisor that is not zero.
  EXPECT_EXIT(
      {
        feenableexcept(FE_OVERFLOW);
        FloatDivide(1e308, 1e-308);
      },
      ::testing::ExitedWithCode(205), "^Runtime error 205 at ");
}

// The volatile target makes the store really happen, and the attributes let the fault arrive as a
// signal rather than as a sanitizer report.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThrough(int* p) {
  volatile int* target = p;
  *target = 1;
}

TEST_F(RuntimeErrorHandlerTest, CrashSignalsEndWithTheStandardEndingAndTheCrashNumber) {
  SetErrorHandler(true, ReportAndLeave);
  EXPECT_EXIT(WriteThrough(nullptr), ::testing::ExitedWithCode(kRunErrorCrash),
              "^Runtime error 216 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
  EXPECT_EXIT(raise(SIGBUS), ::testing::ExitedWithCode(kRunErrorCrash), "^Runtime error 216 at ");
  EXPECT_EXIT(raise(SIGILL), ::testing::ExitedWithCode(kRunErrorCrash), "^Runtime error 216 at ");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The depth starts at 1 and only grows, so the recursion never reaches its 0 case. Each call holds
// at least 4096 bytes, which fills an 8 MiB stack in about 2000 calls. Adding frame[0] after the
// call keeps it from becoming a loop.
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return depth > 0 ? Recurse(depth + 1) + frame[0] : 0;
}

TEST_F(RuntimeErrorHandlerTest, AStackOverflowIsCaughtToo) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer reports the overflow itself";
  // The overflow arrives as a crash signal and so gives 216, not the 202 of a checked stack
  // overflow. The signal can be handled only on a separate stack, since the normal one is used up.
  EXPECT_EXIT(Recurse(1), ::testing::ExitedWithCode(kRunErrorCrash), "^Runtime error 216 at ");
}

[[gnu::noinline]] void ThrowBadAlloc() { throw std::bad_alloc(); }
// Nothing may catch it on the way: the end of the program for an uncaught
// exception comes at once.
void AllocationFailsUncaught() noexcept { ThrowBadAlloc(); }

TEST_F(RuntimeErrorHandlerTest, HeapExhaustionIsError203) {
  SetErrorHandler(true, ReportAndLeave);
  // The exception leaves a noexcept function, so the program is terminated. No code address is
  // known for it, and the message shows zeros.
  EXPECT_EXIT(AllocationFailsUncaught(), ::testing::ExitedWithCode(203), "^Runtime error 203 at 0000:0000\\.\n$");
}

// ---- Breaks held by a critical section ----

int gBreaks = 0;
void CountBreak(int) { ++gBreaks; }

// Sections nest: leaving the inner one must not release the break while the outer one lives. Both
// KeyPressed and Delay are tried as wait points inside.
TEST(CriticalSectionTest, ABreakWaitsUntilTheLastSectionIsLeft) {
  StartHeadlessScreen();
  SetBreakHandler(CountBreak);
  gBreaks = 0;
  {
    const CriticalSection outer;
    {
      const CriticalSection inner;
      PostBreak(SIGTERM);
      Delay(10);
      EXPECT_FALSE(KeyPressed());
    }
    EXPECT_TRUE(InCriticalSection());
    Delay(10);
    EXPECT_EQ(gBreaks, 0) << "no wait point takes the break while a section lives";
    EXPECT_TRUE(BreakPending());
  }
  EXPECT_FALSE(InCriticalSection());
  Delay(10);
  EXPECT_EQ(gBreaks, 1) << "taken at the first wait point after";
  EXPECT_FALSE(BreakPending());
  // CountBreak would otherwise stay set for tests that run later in this process.
  SetBreakHandler(nullptr);
}

}  // namespace
}  // namespace morv
