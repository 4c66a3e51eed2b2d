/*
 * Passes input bytes from callers to a single writer thread, so a caller never waits for the
 * terminal itself. push appends a chunk under the lock and wakes run, which takes chunks from the
 * front one at a time and writes each with the lock released. The first failed write ends the
 * thread and makes later pushes do nothing.
 */
#include "terminal/input_queue.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <system_error>
#include <utility>

namespace norb {

InputQueue::InputQueue(std::unique_ptr<platform::PtyWriter> writer) : writer_(std::move(writer)) {}

InputQueue::~InputQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    queued_bytes_ = 0;
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

Status InputQueue::start() {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    return Error{std::string("failed to start the terminal writer: ") + error.what()};
  }
  return Ok{};
}

void InputQueue::push(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || failed_) {
      return;
    }
    queue_.emplace_back(bytes);
    queued_bytes_ += bytes.size();
  }
  wake_.notify_one();
}

std::size_t InputQueue::pending() const {
  std::lock_guard lock(mutex_);
  return queued_bytes_;
}

void InputQueue::run() {
  for (;;) {
    std::string bytes;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) {
        return;
      }
      bytes = std::move(queue_.front());
      queue_.pop_front();
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    Status written = writer_->write_all(std::span(data, bytes.size()));
    std::lock_guard lock(mutex_);
    // The chunk is counted off only after its write, so pending includes the one in progress. The
    // destructor may have zeroed the count meanwhile: with 10 bytes in progress, 0 minus min(0,
    // 10) stays 0 instead of wrapping.
    queued_bytes_ -= std::min(queued_bytes_, bytes.size());
    if (!written) {
      // During shutdown a write can fail just because the console was released, so it is not
      // reported.
      if (!stopping_) {
        std::fprintf(stderr, "[terminal] %s\n", written.error().message.c_str());
      }
      failed_ = true;
      queue_.clear();
      queued_bytes_ = 0;
      return;
    }
  }
}

}  // namespace norb
