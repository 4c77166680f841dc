#include "platform/flush_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/drive_map.h"

namespace morv::dos {
namespace {

// As many flushes in flight as a disk's queue takes in well.
constexpr std::size_t kWorkers = 8;

// The code a commit point gives for `handle`: kOk when the flush is to run.
std::uint16_t CommitPoint(Handle handle, bool& run) {
  std::uint16_t code = kOk;
  run = !CommitFaultEndsCall(handle, code);
  return code;
}

}  // namespace

FlushQueue::~FlushQueue() {
  std::vector<std::uint16_t> codes;
  Wait(codes);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : workers_) t.join();
}

std::size_t FlushQueue::Add(Handle handle) {
  bool run = true;
  const std::uint16_t planned = CommitPoint(handle, run);
  if (!run) {
    // The fault hook ended the flush here: the file is only closed.
    close(handle);
    return Queue(kNoHandle, false, planned);
  }
  return Queue(handle, true, kOk);
}

std::size_t FlushQueue::AddClose(Handle handle) { return Queue(handle, false, kOk); }

std::size_t FlushQueue::Queue(Handle handle, bool flush, std::uint16_t planned) {
  std::size_t index = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    index = handles_.size();
    handles_.push_back(handle);
    flush_.push_back(flush);
    codes_.push_back(planned);
    if (handle == kNoHandle) {
      ++finished_;
      return index;
    }
    waiting_.push_back(index);
  }
  if (workers_.size() < kWorkers) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // No thread to be had: Wait finishes what is left itself.
    }
  }
  queued_.notify_one();
  return index;
}

void FlushQueue::FinishNext(std::unique_lock<std::mutex>& lock) {
  // The file's record is read under the lock: the vectors grow while the
  // owner adds.
  const std::size_t i = waiting_.front();
  waiting_.pop_front();
  const Handle h = handles_[i];
  const bool flush = flush_[i];
  lock.unlock();
  std::uint16_t code = kOk;
  if (flush && fsync(h) != 0) code = ErrnoToDos(errno, true);
  if (close(h) != 0 && errno != EINTR && code == kOk) code = ErrnoToDos(errno, flush);
  lock.lock();
  codes_[i] = code;
  ++finished_;
  done_.notify_all();
}

void FlushQueue::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    FinishNext(lock);
  }
}

void FlushQueue::Wait(std::vector<std::uint16_t>& codes) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Without workers (none could be started) the owner finishes the files.
  while (workers_.empty() && !waiting_.empty()) FinishNext(lock);
  done_.wait(lock, [this] { return finished_ == handles_.size(); });
  codes = codes_;
  handles_.clear();
  flush_.clear();
  codes_.clear();
  finished_ = 0;
}

}  // namespace morv::dos
