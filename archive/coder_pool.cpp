#include "archive/coder_pool.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace morv {

WorkerCrew::WorkerCrew(unsigned workers) : wanted_(workers) {
  // Room for every thread now, so that starting one later can fail only in
  // the start itself, with nothing of the job's half done.
  try {
    threads_.reserve(wanted_);
  } catch (const std::bad_alloc&) {
    wanted_ = 0;  // the caller runs every job
  }
}

WorkerCrew::~WorkerCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned DefaultWorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 32u);
}

std::size_t WorkerCrew::Queue(std::unique_ptr<Task> task) {
  std::size_t ticket = 0;
  bool another = false, wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ticket = base_ + jobs_.size();
    jobs_.push_back(Job{std::move(task)});
    while (next_ < jobs_.size() && jobs_[next_].taken) ++next_;
    // A worker that is busy takes the next job itself when it is done: an
    // idle one is woken only when the waiting jobs outnumber the busy ones,
    // and one more is started only when they outnumber all of them. Short
    // jobs keep a few threads busy rather than many waking for each.
    const std::size_t waiting = jobs_.size() - next_, busy = threads_.size() - idle_;
    wake = idle_ > 0 && waiting > busy;
    another = threads_.size() < wanted_ && waiting > threads_.size();
  }
  if (another) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (...) {  // no thread (system_error) or no memory for its state (bad_alloc)
      wanted_ = static_cast<unsigned>(threads_.size());  // the caller runs what is left
    }
  }
  if (wake) queued_.notify_one();
  return ticket;
}

void WorkerCrew::Work() {
  PoolCoders coders;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    queued_.wait(lock, [this] {
      // Jobs the caller ran itself are passed over.
      while (next_ < jobs_.size() && jobs_[next_].taken) ++next_;
      return stopping_ || next_ < jobs_.size();
    });
    --idle_;
    if (stopping_) return;  // what is still queued is of no more use
    Job& job = jobs_[next_++];
    job.taken = true;
    lock.unlock();
    job.task->Run(coders);
    lock.lock();
    job.done = true;
    finished_.notify_all();
  }
}

WorkerCrew::Task* WorkerCrew::Await(std::size_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ticket < base_ || ticket - base_ >= jobs_.size()) return nullptr;
  Job& job = jobs_[ticket - base_];
  if (job.forgotten) return nullptr;
  if (!job.taken) {
    // No worker has it yet (or there are none): run it here.
    job.taken = true;
    lock.unlock();
    job.task->Run(inline_);
    lock.lock();
    job.done = true;
    return job.task.get();
  }
  finished_.wait(lock, [&job] { return job.done; });
  return job.task.get();
}

void WorkerCrew::Forget(std::size_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ticket < base_ || ticket - base_ >= jobs_.size()) return;
  Job& job = jobs_[ticket - base_];
  job.forgotten = true;
  // A task no worker holds goes now, its record stays in its place; a
  // worker still runs the one it has taken and not ended.
  if (!job.taken) job.taken = job.done = true;
  if (job.done) job.task.reset();
  while (!jobs_.empty() && jobs_.front().forgotten && jobs_.front().done) {
    jobs_.pop_front();
    ++base_;
    if (next_ > 0) --next_;
  }
}

void WorkerCrew::Clear() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A job no worker has taken is dropped; one being run is waited for.
  for (Job& job : jobs_) {
    if (!job.taken) {
      job.taken = job.done = true;
      job.task.reset();
    }
  }
  finished_.wait(lock, [this] { return std::all_of(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.done; }); });
  base_ += jobs_.size();
  jobs_.clear();
  next_ = 0;
}

}  // namespace morv
