#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace norb {

// Flow control of one session's output. The page acknowledges the bytes its
// terminal widget has parsed; while more than the high watermark is sent and
// not acknowledged, the reader stops reading the console, and it goes on once
// the backlog is at the low watermark or below. The console's own buffer then
// holds the program back, as in any terminal, and neither the host's queue nor
// the page's grows with a flood.
class OutputGate {
 public:
  OutputGate(std::size_t high, std::size_t low) : high_(high), low_(low) {}

  // After `bytes` were sent: waits while the backlog is above the high
  // watermark. False once the gate is closed (the session ended).
  bool sent(std::size_t bytes);
  void acknowledge(std::size_t bytes);
  // Wakes a waiting reader for good.
  void close();

  [[nodiscard]] std::size_t unacknowledged() const;
  // The largest backlog seen, for measurements.
  [[nodiscard]] std::size_t peak() const;

 private:
  const std::size_t high_;
  const std::size_t low_;
  mutable std::mutex mutex_;
  std::condition_variable drained_;
  std::size_t unacknowledged_ = 0;  // guarded by mutex_
  std::size_t peak_ = 0;            // guarded by mutex_
  bool closed_ = false;             // guarded by mutex_
};

}  // namespace norb
