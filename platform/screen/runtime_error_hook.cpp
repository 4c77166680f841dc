#include "platform/screen/runtime_error_hook.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>

#include "platform/screen/emergency_restore.h"
#include "platform/screen/exit_chain.h"

// The bounds of the executable's own code, from the linker.
extern "C" const char __executable_start[];
extern "C" const char etext[];

namespace morv {
namespace {

// The hook's one record.
struct RuntimeErrorState {
  bool installed = false;
  bool enabled = false;
  RuntimeErrorHandlerProc handler = nullptr;
  std::uint16_t exitCode = 0;      // the run time's exit code: the error number after an error
  std::uint32_t errorAddress = 0;  // segment:offset relative to the load image, 0 none
  std::uint16_t ioResult = 0;      // the pending input/output result
  bool coprocessorSeen = false;    // a floating-point exception came; never cleared
  bool ending = false;             // the standard ending is under way
};

RuntimeErrorState& State() {
  static RuntimeErrorState state;
  return state;
}

bool gInHandler = false;  // an error inside the handler ends the program
std::terminate_handler gPreviousTerminate = nullptr;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL};

// "Runtime error NNN at SSSS:OOOO." and a line feed into buf (at least 40
// bytes), without allocating: the crash handler uses it too. Returns the length.
std::size_t FormatEnding(char* buf, std::uint16_t number, std::uint32_t address, bool newline) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t n = 0;
  for (const char* p = "Runtime error "; *p != '\0'; ++p) buf[n++] = *p;
  char digits[5];
  int d = 0;
  do {
    digits[d++] = static_cast<char>('0' + number % 10);
    number = static_cast<std::uint16_t>(number / 10);
  } while (number != 0);
  while (d > 0) buf[n++] = digits[--d];
  for (const char* p = " at "; *p != '\0'; ++p) buf[n++] = *p;
  for (int shift = 28; shift >= 0; shift -= 4) {
    buf[n++] = kHex[(address >> shift) & 0xF];
    if (shift == 16) buf[n++] = ':';
  }
  buf[n++] = '.';
  if (newline) buf[n++] = '\n';
  return n;
}

// Async-signal-safe: the terminal back, then the message.
void WriteEnding(std::uint16_t number, std::uint32_t address) {
  EmergencyRestoreTerminal();
  char line[64];
  WriteAllSignalSafe(STDERR_FILENO, line, FormatEnding(line, number, address, true));
}

// Where the routed error goes; true when the program is to go on.
bool Raise(std::uint16_t number, ErrorOrigin origin, std::uint32_t address) {
  RuntimeErrorState& s = State();
  if (!s.installed || !s.enabled || s.ending || gInHandler ||
      RouteRuntimeError(number, origin, s.coprocessorSeen) == TrapRoute::StandardEnding) {
    StandardEnding(number, address);
  }
  s.exitCode = number;
  s.errorAddress = address;
  if (s.handler == nullptr) return true;
  struct InHandler {
    InHandler() { gInHandler = true; }
    ~InHandler() { gInHandler = false; }
  };
  bool resume = false;
  {
    const InHandler inHandler;
    resume = s.handler();
  }
  if (!resume) StandardEnding(number, address);
  return true;
}

const void* FaultingInstruction(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

// SIGFPE comes from the instruction that failed, in the program's own flow:
// the handler may draw and wait for keys here, as the error report does.
void OnFloatingPointSignal(int, siginfo_t* info, void* context) {
  const std::uint32_t address = ImageRelativeAddress(FaultingInstruction(context));
  if (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF) {
    Raise(kRunErrorDivision, ErrorOrigin::DivideSignal, address);
  } else {
    std::uint16_t number = kRunErrorDivision;
    if (info->si_code == FPE_FLTOVF) number = kRunErrorFloatOverflow;
    if (info->si_code == FPE_FLTUND) number = kRunErrorFloatUnderflow;
    if (info->si_code == FPE_FLTINV || info->si_code == FPE_FLTSUB || info->si_code == FPE_FLTRES) {
      number = kRunErrorFloatInvalid;
    }
    State().coprocessorSeen = true;
    Raise(number, ErrorOrigin::FloatSignal, address);
  }
  // Going on would run the failing instruction again: a signal cannot be
  // resumed on this host.
  StandardEnding(State().exitCode, address);
}

// Only async-signal-safe calls: the terminal back, the message, the end.
void OnCrashSignal(int, siginfo_t*, void* context) {
  const std::uint32_t address = ImageRelativeAddress(FaultingInstruction(context));
  State().ending = true;
  WriteEnding(kRunErrorCrash, address);
  _exit(kRunErrorCrash);
}

void OnTerminate() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      Raise(kRunErrorHeap, ErrorOrigin::HeapExhausted, 0);
    } catch (...) {
    }
  }
  EmergencyRestoreTerminal();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

}  // namespace

TrapRoute RouteRuntimeError(std::uint16_t number, ErrorOrigin origin, bool coprocessorSeen) {
  if (coprocessorSeen) return TrapRoute::StandardEnding;
  switch (origin) {
    case ErrorOrigin::FloatSignal:
    case ErrorOrigin::CrashSignal:
    case ErrorOrigin::HeapExhausted:
      return TrapRoute::StandardEnding;
    case ErrorOrigin::Checked:
    case ErrorOrigin::DivideSignal:
      break;
  }
  if (number == kRunErrorStack || number == kRunErrorHeap || number >= 208) return TrapRoute::StandardEnding;
  return TrapRoute::Handler;
}

bool InstallTrap() {
  RuntimeErrorState& s = State();
  if (s.installed) return true;

  // The crash handlers run on a stack of their own: a stack overflow leaves
  // none to run on.
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);

  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_sigaction = OnCrashSignal;
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int sig : kCrashSignals) sigaction(sig, &crash, nullptr);

  // SIGFPE stays deliverable while its handler runs, so that a division
  // error inside the error report ends the program instead of killing it
  // with the terminal still raw.
  struct sigaction fpe {};
  sigemptyset(&fpe.sa_mask);
  fpe.sa_sigaction = OnFloatingPointSignal;
  fpe.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGFPE, &fpe, nullptr);

  gPreviousTerminate = std::set_terminate(OnTerminate);
  s.installed = true;
  return true;
}

void SetErrorHandler(bool enable, RuntimeErrorHandlerProc handler) {
  RuntimeErrorState& s = State();
  if (!s.installed) return;
  s.enabled = enable;
  if (enable) {
    s.handler = handler;
    s.exitCode = 0;
  }
}

std::uint16_t RuntimeExitCode() { return State().exitCode; }
std::uint32_t RuntimeErrorAddress() { return State().errorAddress; }

std::uint16_t IoResult() {
  const std::uint16_t code = State().ioResult;
  State().ioResult = 0;
  return code;
}

// ---- Checked input/output ----

[[gnu::noinline]] void IoCheck(std::uint16_t code) {
  if (code == 0) return;
  State().ioResult = code;
  Raise(code, ErrorOrigin::Checked, ImageRelativeAddress(__builtin_return_address(0)));
}

// ---- The standard ending ----

std::string ErrorAddressText(std::uint32_t address) {
  char line[64];
  const std::size_t n = FormatEnding(line, 0, address, false);
  // The address is the nine characters before the final ".".
  return std::string(line + n - 10, 9);
}

void StandardEnding(std::uint16_t number, std::uint32_t address) {
  RuntimeErrorState& s = State();
  if (s.ending) {
    // An error while the exit steps run: end at once.
    WriteEnding(number, address);
    _exit(number & 0xFF);
  }
  s.ending = true;
  s.exitCode = number;
  s.errorAddress = address;
  // The program's exit steps first, while the screen is still there, then
  // the terminal back and the message.
  RunExitChain();
  WriteEnding(number, address);
  std::exit(number & 0xFF);
}

std::uint32_t ImageRelativeAddress(const void* code) {
  const auto at = reinterpret_cast<std::uintptr_t>(code);
  const auto base = reinterpret_cast<std::uintptr_t>(__executable_start);
  const auto end = reinterpret_cast<std::uintptr_t>(etext);
  if (at < base || at >= end) return 0;
  return static_cast<std::uint32_t>(at - base);
}

}  // namespace morv
