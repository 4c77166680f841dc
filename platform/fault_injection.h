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
  // When not 0: every directory lock fails with this errno (ENOLCK: a file
  // system without a lock service). Locks are no numbered points.
  int lockError = 0;
  // When readError is not 0: the readAt-th read (1-based; reads are counted
  // apart from the points above) fails with this errno, e.g. EIO.
  std::uint32_t readAt = 0;
  int readError = 0;
  // When 0 or more: the free space every mapped drive reports.
  std::int64_t freeBytes = -1;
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
// The reads passed since SetFaultPlan, while the plan has a readError.
std::uint32_t FaultReadsPassed();
// The plan's lockError (0 without a plan): for the directory lock.
int PlannedLockError();

}  // namespace morv::dos
