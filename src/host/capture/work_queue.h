// A bounded queue of jobs from one producing thread to worker threads. Push waits while
// `capacity` jobs are waiting, so a producer never runs far ahead of its workers; Pop waits for
// a job and returns false once the queue is closed and empty.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace host {

template <typename Job>
class WorkQueue {
 public:
  explicit WorkQueue(std::size_t capacity) : capacity_(capacity) {}

  void Push(Job job) {
    std::unique_lock lock(mutex_);
    space_free_.wait(lock, [this] { return jobs_.size() < capacity_; });
    jobs_.push_back(std::move(job));
    lock.unlock();
    job_ready_.notify_one();
  }

  bool Pop(Job& job) {
    {
      std::unique_lock lock(mutex_);
      job_ready_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
      if (jobs_.empty()) return false;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    space_free_.notify_one();
    return true;
  }

  // No more jobs come: the workers finish what is queued, then Pop returns false.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    job_ready_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable space_free_;
  std::deque<Job> jobs_;
  bool closed_ = false;
};

}  // namespace host
