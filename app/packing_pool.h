// Packs snippet texts on worker threads while the merge walks on. Packing
// needs only the text and a coder, and gives the same bytes on any thread,
// so the rebuild that later takes the packed content writes exactly what it
// would have packed itself. The workers touch no file and no shared state
// but the pool's own queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/packed_entry.h"

namespace morv {

class PackingPool {
 public:
  // Up to `workers` threads, started on the first Submit; 0, or threads the
  // host will not give, and every text is packed by the caller in Wait.
  explicit PackingPool(unsigned workers);
  ~PackingPool();
  PackingPool(const PackingPool&) = delete;
  PackingPool& operator=(const PackingPool&) = delete;

  // Queues a text for packing; its ticket.
  std::size_t Submit(std::vector<std::uint8_t> text);
  // The packed content of a ticket, once it is ready.
  const PackedContent& Wait(std::size_t ticket);
  // Forgets every ticket; only when each has been waited for.
  void Clear();

  // The worker count for this machine: its cores, at most 8.
  static unsigned DefaultWorkers();

 private:
  struct Job {
    std::vector<std::uint8_t> text;
    PackedContent packed;
    bool taken = false;
    bool done = false;
  };
  void Work();
  void Pack(Job& job, Mv1Compressor& coder);

  std::mutex mutex_;
  std::condition_variable queued_, finished_;
  std::deque<Job> jobs_;     // references stay valid while jobs are added
  std::size_t next_ = 0;     // the first job no worker has taken
  std::size_t base_ = 0;     // ticket of jobs_[0]
  bool stopping_ = false;
  unsigned wanted_;
  std::vector<std::thread> threads_;
  Mv1Compressor inline_;     // the caller's coder, for a pool without threads
};

}  // namespace morv
