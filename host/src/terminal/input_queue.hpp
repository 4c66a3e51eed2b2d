#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/result.hpp"
#include "platform/pty.hpp"

namespace norb {

// The input of one session: writes are queued in the order they were asked
// for and written by a thread of the session's own, so keystrokes reach the
// shell in order, and a program that stops reading holds up only its own
// session's input, never another command.
class InputQueue {
 public:
  explicit InputQueue(std::unique_ptr<platform::PtyWriter> writer);
  InputQueue(const InputQueue&) = delete;
  InputQueue& operator=(const InputQueue&) = delete;
  InputQueue(InputQueue&&) = delete;
  InputQueue& operator=(InputQueue&&) = delete;
  // Drops what is still queued and waits for the writer thread. A write that
  // blocks on a full terminal returns only once the console is released, so
  // release it first.
  ~InputQueue();

  // Starts the writer thread; an error when none can be started.
  Status start();
  // Queues `bytes` behind everything queued before. Nothing is written after
  // a write failed: the terminal is gone.
  void push(std::string_view bytes);
  // Bytes queued and not yet written.
  [[nodiscard]] std::size_t pending() const;

 private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;  // guarded by mutex_
  std::size_t queued_bytes_ = 0;   // guarded by mutex_
  bool stopping_ = false;          // guarded by mutex_
  bool failed_ = false;            // guarded by mutex_
  std::unique_ptr<platform::PtyWriter> writer_;
  std::thread thread_;
};

}  // namespace norb
