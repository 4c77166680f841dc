#include "merge/packing_pool.h"

#include "platform/dos_errors.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace morv {

PackingPool::PackingPool(unsigned workers) : wanted_(workers) { unknown_.code = dos::kInvalidHandle; }

PackingPool::~PackingPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned PackingPool::DefaultWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 32u);
}

std::size_t PackingPool::Submit(PackingJob make) {
  std::size_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ticket = base_ + jobs_.size();
    jobs_.push_back(Job{std::move(make), {}, false, false});
  }
  while (threads_.size() < wanted_) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      wanted_ = static_cast<unsigned>(threads_.size());  // the caller packs what is left
    }
  }
  queued_.notify_one();
  return ticket;
}

void PackingPool::Pack(Job& job, PackingCoders& coders) {
  try {
    job.packed = job.make(coders);
  } catch (const std::bad_alloc&) {
    job.packed = PackedContent{};
    job.packed.code = dos::kNotEnoughMemory;
  }
  job.make = nullptr;  // what it held is of no more use
}

void PackingPool::Work() {
  PackingCoders coders;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] {
      // Jobs the caller packed itself are passed over.
      while (next_ < jobs_.size() && jobs_[next_].taken) ++next_;
      return stopping_ || next_ < jobs_.size();
    });
    if (stopping_) return;  // what is still queued is of no more use
    Job& job = jobs_[next_++];
    job.taken = true;
    lock.unlock();
    Pack(job, coders);
    lock.lock();
    job.done = true;
    finished_.notify_all();
  }
}

const PackedContent& PackingPool::Wait(std::size_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ticket < base_ || ticket - base_ >= jobs_.size()) return unknown_;
  Job& job = jobs_[ticket - base_];
  if (!job.taken) {
    // No worker has it yet (or there are none): pack it here.
    job.taken = true;
    lock.unlock();
    Pack(job, inline_);
    lock.lock();
    job.done = true;
    return job.packed;
  }
  finished_.wait(lock, [&job] { return job.done; });
  return job.packed;
}

void PackingPool::Clear() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A job no worker has taken is dropped; one being packed is waited for.
  for (Job& job : jobs_) {
    if (!job.taken) job.taken = job.done = true;
  }
  finished_.wait(lock, [this] { return std::all_of(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.done; }); });
  base_ += jobs_.size();
  jobs_.clear();
  next_ = 0;
}

}  // namespace morv
