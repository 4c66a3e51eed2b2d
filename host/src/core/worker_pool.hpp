/*
 * Runs posted tasks on threads that share one queue, guarded by a mutex and signalled through a
 * condition variable. Tasks start in queue order but may overlap and finish in another order when
 * there are several threads.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace norb {

// A fixed set of threads running queued tasks in arrival order. Destruction
// finishes the tasks already queued, then joins.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned thread_count) {
    threads_.reserve(thread_count);
    for (unsigned i = 0; i < thread_count; ++i) {
      threads_.emplace_back([this] { work(); });
    }
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  WorkerPool(WorkerPool&&) = delete;
  WorkerPool& operator=(WorkerPool&&) = delete;

  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock, so a worker cannot test the condition, miss the change and then sleep
      // through the notification.
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
      thread.join();
    }
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Woken with nothing queued means stopping; queued tasks are therefore drained first.
        if (tasks_.empty()) {
          return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs unlocked, so other workers can take tasks and a task may itself post.
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace norb
