#include "platform/critical_section.h"

#include <csignal>

namespace morv {
namespace {

// Read by the break signal handler.
volatile std::sig_atomic_t gDepth = 0;

}  // namespace

CriticalSection::CriticalSection() { gDepth = gDepth + 1; }
CriticalSection::~CriticalSection() { gDepth = gDepth - 1; }

bool InCriticalSection() { return gDepth > 0; }

}  // namespace morv
