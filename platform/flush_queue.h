// Files flushed to the disk on worker threads while the caller goes on
// writing the next ones: a change that writes many new files has their data
// on its way to the disk at once, and at its end waits only for what is
// still in flight. The workers also close handles that need no flush: the
// last handle of a file that a rename or an erase took the name from, whose
// closing is what frees the file's space on the disk, so that the freeing
// of many replaced files runs side by side and not in the renames.
//
// Threads: Add and Wait are called by one thread, the queue's owner; the
// workers only flush and close the handles they were given. The fault hook
// (fault_injection.h) sees each file as one commit point, passed in Add, on
// the owner's thread and in the order of the calls.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dos_files.h"

namespace morv::dos {

class FlushQueue {
 public:
  FlushQueue() = default;
  // Waits for every file still in flight.
  ~FlushQueue();
  FlushQueue(const FlushQueue&) = delete;
  FlushQueue& operator=(const FlushQueue&) = delete;

  // Takes over the open handle (written to its end): a worker flushes the
  // file's data to the disk and closes it. Its index for Wait.
  std::size_t Add(Handle handle);
  // Takes over an open handle that only needs closing (no fault point); its
  // code is the close's.
  std::size_t AddClose(Handle handle);
  // Waits until every file added is flushed and closed; `codes` gets the
  // code of each, in the order of Add (0: on the disk and closed). The
  // queue is empty afterwards.
  void Wait(std::vector<std::uint16_t>& codes);

 private:
  void Work();
  // Takes the first waiting file, flushes it (when asked) and closes it
  // with the lock let go, and records its code; the lock is held again on
  // return.
  void FinishNext(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable queued_, done_;
  std::size_t Queue(Handle handle, bool flush, std::uint16_t planned);

  std::deque<std::size_t> waiting_;     // indexes not yet taken by a worker
  std::vector<Handle> handles_;
  std::vector<bool> flush_;             // per index: flush before the close
  std::vector<std::uint16_t> codes_;
  std::size_t finished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace morv::dos
