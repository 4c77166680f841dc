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
#include <memory>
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

// The threads and the queue of a CoderPool, and the record of every
// ticket: its task, from its queueing until the ticket is forgotten (and
// the task has ended), the crew is cleared or it ends. Tickets count up
// from 0 over the life of the crew.
class WorkerCrew {
 public:
  // What a ticket stands for: the work a worker (or the caller) runs once,
  // and what it leaves for the caller to take afterwards.
  class Task {
   public:
    virtual ~Task() = default;
    virtual void Run(PoolCoders& coders) = 0;
  };

  // Up to `workers` threads, started as tasks are queued and no worker is
  // idle; 0, or threads the host will not give, and the caller runs every
  // task itself in Await.
  explicit WorkerCrew(unsigned workers);
  // Waits for the tasks being run; the others are dropped.
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  // Queues a task; its ticket. Throws std::bad_alloc when the queue cannot
  // grow (the task is gone then).
  std::size_t Queue(std::unique_ptr<Task> task);
  // The ticket's task once it has run (run here when no worker has started
  // it); it stays until the ticket is forgotten, the next Clear or the
  // crew's end. nullptr for a ticket the crew does not know (forgotten,
  // cleared, or never given).
  Task* Await(std::size_t ticket);
  // The ticket is of no more use: its task goes when no worker has started
  // it or it has ended; one being run ends on its worker, unwaited, and
  // goes later. The records of forgotten tickets leave from the front once
  // their tasks have ended, so what the crew holds is what is in flight.
  void Forget(std::size_t ticket);
  // Forgets every ticket: a task no worker has started is dropped, one
  // being run is waited for.
  void Clear();

 private:
  struct Job {
    std::unique_ptr<Task> task;
    bool taken = false;
    bool done = false;
    bool forgotten = false;
  };
  void Work();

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
  std::size_t Submit(Job job) { return crew_.Queue(std::make_unique<Ticket>(std::move(job))); }
  // What the ticket's job made, once it is ready (made here when no worker
  // has started it). The reference stays valid until the ticket is taken or
  // dropped, the next Clear or the pool's end. A ticket that was taken or
  // dropped, is from before the last Clear, or was never given, has no
  // result: its code is dos::kInvalidHandle.
  const Result& Wait(std::size_t ticket) {
    WorkerCrew::Task* done = crew_.Await(ticket);
    return done != nullptr ? static_cast<Ticket*>(done)->result : unknown_;
  }
  // Waits like Wait and hands the result over; the pool forgets the ticket,
  // so that a caller that takes each result keeps only those in flight.
  Result Take(std::size_t ticket) {
    WorkerCrew::Task* done = crew_.Await(ticket);
    if (done == nullptr) return unknown_;
    Result result = std::move(static_cast<Ticket*>(done)->result);
    crew_.Forget(ticket);
    return result;
  }
  // The ticket's result is not wanted: a job no worker has started is not
  // run, one being run ends on its worker, unwaited.
  void Drop(std::size_t ticket) { crew_.Forget(ticket); }
  // Forgets every ticket: a job no worker has started is dropped, one being
  // run is waited for.
  void Clear() { crew_.Clear(); }

 private:
  // A job and, once it has run, its result; the worker that runs it writes
  // nothing else.
  struct Ticket final : WorkerCrew::Task {
    explicit Ticket(Job j) : job(std::move(j)) {}
    void Run(PoolCoders& coders) override {
      try {
        result = job(coders);
      } catch (const std::bad_alloc&) {
        result = Result{};
        result.code = dos::kNotEnoughMemory;
      }
      job = nullptr;  // what it held is of no more use
    }
    Job job;
    Result result;
  };

  Result unknown_;
  WorkerCrew crew_;
};

}  // namespace morv
