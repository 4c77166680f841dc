// Packing and decoding on worker threads while the caller goes on: a job
// packs or decodes bytes that the caller has read into memory, with the
// coders of the worker that runs it. The coders give the same bytes on any
// thread, so what a job makes is exactly what the caller would have made
// itself; only the moment differs. The workers touch no file and no shared
// state but the pool's own queue: every read and write of a file stays with
// the caller, in its order.
//
// Threads: Submit, Wait, Take, Drop and Clear are called by one thread only, the
// one that owns the pool; the workers only run jobs. A job must touch
// nothing but what it holds and the coders it is given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "archive/mv1_codec.h"
#include "platform/dos_errors.h"

namespace morv {

// The coders of one worker.
struct PoolCoders {
  Mv1Compressor packer;
  Mv1Decompressor unpacker;
};

// The threads and the queue of a CoderPool, whatever its jobs make. Tickets
// count up from 0 over the life of the crew.
class WorkerCrew {
 public:
  using Task = std::function<void(PoolCoders&)>;

  // Up to `workers` threads, started as tasks are queued and no worker is
  // idle; 0, or threads the host will not give, and the caller runs every
  // task itself in Await.
  explicit WorkerCrew(unsigned workers);
  // Waits for the tasks being run; the others are dropped.
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  // Queues a task; its ticket. Throws std::bad_alloc when the queue cannot grow.
  std::size_t Queue(Task task);
  // Returns once the ticket's task has run (run here when no worker has
  // started it); false for a ticket it does not know (forgotten, cleared,
  // or never given).
  bool Await(std::size_t ticket);
  // The ticket is of no more use: its task is dropped when no worker has
  // started it, or left to end on its worker. Tickets at the front whose
  // tasks have ended go; the count of them, so that a caller that keeps a
  // record per ticket drops as many from its front.
  std::size_t Forget(std::size_t ticket);
  // Forgets every ticket: a task no worker has started is dropped, one
  // being run is waited for.
  void Clear();

 private:
  struct Job {
    Task run;
    bool taken = false;
    bool done = false;
    bool forgotten = false;
  };
  void Work();
  static void Run(Job& job, PoolCoders& coders);

  std::mutex mutex_;
  std::condition_variable queued_, finished_;
  std::deque<Job> jobs_;  // references stay valid while jobs are added or the front goes
  std::size_t next_ = 0;  // index in jobs_ of the first job no worker has taken
  std::size_t base_ = 0;  // ticket of jobs_[0]
  bool stopping_ = false;
  std::size_t idle_ = 0;  // workers waiting for a job
  unsigned wanted_;
  std::vector<std::thread> threads_;
  PoolCoders inline_;  // the caller's coders, for what it runs itself
};

// The worker count for this machine: its cores, at most 32.
unsigned DefaultWorkerCount();

// A pool of workers whose jobs each make one Result (a record with a
// `code` member, which tells dos::kNotEnoughMemory when the job ran out of
// memory).
template <class Result>
class CoderPool {
 public:
  using Job = std::function<Result(PoolCoders&)>;

  explicit CoderPool(unsigned workers) : crew_(workers) { unknown_.code = dos::kInvalidHandle; }

  // Queues a job; its ticket. Throws std::bad_alloc when the queue cannot grow.
  std::size_t Submit(Job job) {
    Result& slot = slots_.emplace_back();
    try {
      // The worker writes only its own slot, which stays where it is while
      // the caller adds slots or takes others off the front.
      return crew_.Queue([&result = slot, job = std::move(job)](PoolCoders& coders) {
        try {
          result = job(coders);
        } catch (const std::bad_alloc&) {
          result = Result{};
          result.code = dos::kNotEnoughMemory;
        }
      });
    } catch (...) {
      slots_.pop_back();
      throw;
    }
  }
  // What the ticket's job made, once it is ready (made here when no worker
  // has started it). The reference stays valid until the ticket is taken or
  // dropped, the next Clear or the pool's end. A ticket that was taken or
  // dropped, is from before the last Clear, or was never given, has no
  // result: its code is dos::kInvalidHandle.
  const Result& Wait(std::size_t ticket) {
    if (!crew_.Await(ticket)) return unknown_;
    return slots_[ticket - base_];
  }
  // Waits like Wait and hands the result over; the pool forgets the ticket,
  // so that a caller that takes each result keeps only those in flight.
  Result Take(std::size_t ticket) {
    if (!crew_.Await(ticket)) return unknown_;
    Result result = std::move(slots_[ticket - base_]);
    Drop(ticket);
    return result;
  }
  // The ticket's result is not wanted: a job no worker has started is not
  // run, one being run ends on its worker, unwaited.
  void Drop(std::size_t ticket) {
    if (ticket < base_) return;
    // A slot goes only with its job's end: until then a worker may write it.
    for (std::size_t gone = crew_.Forget(ticket); gone > 0; --gone) {
      slots_.pop_front();
      ++base_;
    }
  }
  // Forgets every ticket: a job no worker has started is dropped, one being
  // run is waited for.
  void Clear() {
    crew_.Clear();
    base_ += slots_.size();
    slots_.clear();
  }

 private:
  std::deque<Result> slots_;  // one per job of the crew, from its front
  std::size_t base_ = 0;  // ticket of slots_[0]
  Result unknown_;
  // Last, so that it ends first: no worker is left to write a slot.
  WorkerCrew crew_;
};

}  // namespace morv
