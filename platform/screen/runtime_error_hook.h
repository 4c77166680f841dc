// The run-time error hook: the host's form of the DOS run time's error ending
// and the trap that intercepts it.
//
// Run-time errors come from three places:
// - checked input/output results: a DOS result handed to IoCheck. The error
//   address is the return address of the program's call of IoCheck;
// - signals: SIGFPE (an integer division: 200; a floating-point exception:
//   200 or 205-207), and the crash signals SIGSEGV, SIGBUS and SIGILL
//   (kRunErrorCrash). The address is the instruction that failed;
// - heap exhaustion: an uncaught std::bad_alloc is error 203.
//
// Addresses are taken relative to the executable's load base and written as
// segment:offset, the high and low 16 bits (0000:0000 when the address lies
// outside the executable's code or is not known).
//
// Once InstallTrap has run, every error is routed (RouteRuntimeError):
// input/output errors, integer divisions and the other numbers below 208 go
// to the installed handler; stack and heap overflow, errors 208 and above and
// floating-point exceptions get the standard ending. The standard ending runs
// the exit chain (exit_chain.h), gives the terminal back, writes
// "Runtime error NNN at SSSS:OOOO." on standard error and ends the program
// with exit code NNN. A crash signal skips the exit steps: after a crash the
// program's memory cannot be trusted.
#pragma once

#include <cstdint>
#include <string>

namespace morv {

inline constexpr std::uint16_t kRunErrorDivision = 200;
inline constexpr std::uint16_t kRunErrorRange = 201;
inline constexpr std::uint16_t kRunErrorStack = 202;
inline constexpr std::uint16_t kRunErrorHeap = 203;
inline constexpr std::uint16_t kRunErrorPointer = 204;
inline constexpr std::uint16_t kRunErrorFloatOverflow = 205;
inline constexpr std::uint16_t kRunErrorFloatUnderflow = 206;
inline constexpr std::uint16_t kRunErrorFloatInvalid = 207;
// SIGSEGV, SIGBUS, SIGILL: the program touched memory it may not, or ran an
// instruction that is none.
inline constexpr std::uint16_t kRunErrorCrash = 216;

// How an error was raised; it decides, with the number, where the error goes.
enum class ErrorOrigin : std::uint8_t {
  Checked,       // IoCheck: the program can go on after the call
  DivideSignal,  // SIGFPE of an integer division
  FloatSignal,   // SIGFPE of a floating-point exception
  CrashSignal,   // SIGSEGV, SIGBUS, SIGILL
  HeapExhausted, // an uncaught std::bad_alloc
};

enum class TrapRoute : std::uint8_t { Handler, StandardEnding };

// The trap's decision. Once a floating-point exception has been seen
// (coprocessorSeen) every later error gets the standard ending.
TrapRoute RouteRuntimeError(std::uint16_t number, ErrorOrigin origin, bool coprocessorSeen);

// The handler called for errors routed to it: true resumes the program after
// the failing call, false ends it with the standard ending. It is called with
// RuntimeExitCode() = the error number, RuntimeErrorAddress() set and, for an
// input/output error, the pending input/output result still set.
using RuntimeErrorHandlerProc = bool (*)();

// Takes SIGFPE, SIGSEGV, SIGBUS and SIGILL (the last three on a stack of
// their own, so that a stack overflow is caught too), the end of the program
// for uncaught std::bad_alloc. Runs once; true when the trap is in place.
bool InstallTrap();
// Enable: errors are routed and `handler` (may be nullptr: resume) is called;
// the exit code becomes 0. Disable: errors end the program with the standard
// ending, as without the trap. Nothing happens before InstallTrap.
void SetErrorHandler(bool enable, RuntimeErrorHandlerProc handler);

std::uint16_t RuntimeExitCode();
std::uint32_t RuntimeErrorAddress();

// The pending input/output result: reading it clears it.
std::uint16_t IoResult();

// ---- Checked input/output --------------------------------------------------

// An input/output result with checking on: a non-zero code becomes the
// pending input/output result and run-time error `code` at the caller's
// return address. Returns only when the handler resumes.
void IoCheck(std::uint16_t code);

// ---- The standard ending ---------------------------------------------------

// "SSSS:OOOO", upper-case hexadecimal.
std::string ErrorAddressText(std::uint32_t address);
// Records the error, runs the exit chain (exit_chain.h), gives the terminal
// back, writes "Runtime error NNN at SSSS:OOOO." (the number in decimal) and
// ends with exit code `number`.
[[noreturn]] void StandardEnding(std::uint16_t number, std::uint32_t address);

// The address of `code` relative to the load image, as segment:offset; 0 when
// it lies outside the executable's code.
std::uint32_t ImageRelativeAddress(const void* code);

}  // namespace morv
