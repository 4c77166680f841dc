// A test-only fault hook in the DOS file services: every write, truncate,
// commit, rename and erase is a numbered point, and a plan makes one point
// fail with a host error or stop the program there.
//
// A failure makes that one call return the DOS code of the error (ENOSPC
// gives "disk full" on a write); every other call runs as usual. A stop
// stands for a kill: the call at that point does nothing, and from then on
// no call changes the disk any more (writes, truncates, commits, renames,
// erases, creates, attribute and time changes all do nothing and return
// "general failure"), so the program runs on through its error paths while
// the disk stays exactly as the kill left it. Reads still work.
//
// With no plan (the default) the services count nothing and cost one test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morv::dos {

enum class FaultAction : std::uint8_t { kCount, kFail, kStop };

struct FaultPlan {
  FaultAction action = FaultAction::kCount;
  std::uint32_t at = 0;  // the 1-based number of the point that faults
  int hostError = 0;     // errno of a failure, e.g. ENOSPC or EIO
};

// Starts counting from 0 under the plan; kCount only counts.
void SetFaultPlan(const FaultPlan& plan);
// Back to no plan: nothing counted, nothing faulted, nothing stopped.
void ClearFaultPlan();
// The points passed since SetFaultPlan.
std::uint32_t FaultPointsPassed();
// True once the plan's stop has happened.
bool FaultStopped();
// What each point passed was, in order ("write C:\LIB.)2(" and so on): for
// naming the point of a failed trial.
const std::vector<std::string>& FaultPointLog();

}  // namespace morv::dos
