// Makes snippets ready on worker threads while the merge walks on: a job
// decodes an entry's packed bytes read from the data file and packs the
// snippet text anew. Decoding and packing need only bytes in memory and
// coders of their own, and give the same bytes on any thread, so the rebuild
// that later takes the packed content writes exactly what it would have
// packed itself. The workers touch no file and no shared state but the
// pool's own queue.
//
// Threads: Submit, Wait and Clear are called by one thread only, the one
// that owns the pool (the merge's walk); the workers only run jobs. A job
// must touch nothing but what it holds and the coders it is given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/packed_entry.h"

namespace morv {

// The coders of one worker.
struct PackingCoders {
  Mv1Compressor packer;
  Mv1Decompressor unpacker;
};
// One job: makes a content ready with the worker's coders (its code tells
// when it could not).
using PackingJob = std::function<PackedContent(PackingCoders&)>;

class PackingPool {
 public:
  // Up to `workers` threads, started on the first Submit; 0, or threads the
  // host will not give, and every text is packed by the caller in Wait.
  explicit PackingPool(unsigned workers);
  // Waits for the jobs being packed; the others are dropped.
  ~PackingPool();
  PackingPool(const PackingPool&) = delete;
  PackingPool& operator=(const PackingPool&) = delete;

  // Queues a job; its ticket. Throws std::bad_alloc when the queue cannot grow.
  std::size_t Submit(PackingJob job);
  // The packed content of a ticket, once it is ready (packed here when no
  // worker has started it). The reference stays valid until the next Clear
  // or the pool's end. A ticket from before the last Clear, or one never
  // given, has no content: its code is dos::kInvalidHandle.
  const PackedContent& Wait(std::size_t ticket);
  // Forgets every ticket: a job no worker has started is dropped, one being
  // packed is waited for.
  void Clear();

  // The worker count for this machine: its cores, at most 32.
  static unsigned DefaultWorkers();

 private:
  struct Job {
    PackingJob make;
    PackedContent packed;
    bool taken = false;
    bool done = false;
  };
  void Work();
  void Pack(Job& job, PackingCoders& coders);

  std::mutex mutex_;
  std::condition_variable queued_, finished_;
  std::deque<Job> jobs_;     // references stay valid while jobs are added
  std::size_t next_ = 0;     // the first job no worker has taken
  std::size_t base_ = 0;     // ticket of jobs_[0]
  bool stopping_ = false;
  unsigned wanted_;
  std::vector<std::thread> threads_;
  PackingCoders inline_;     // the caller's coders, for a pool without threads
  PackedContent unknown_;    // what Wait gives for a ticket it does not know
};

}  // namespace morv
