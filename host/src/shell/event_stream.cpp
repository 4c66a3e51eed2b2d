#include "shell/event_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace norb::shell {

namespace {

void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFFU));
  }
}

}  // namespace

EventStream::EventStream(int socket_fd) : write_fd_(socket_fd) {
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  fcntl(write_fd_, F_SETFL, fcntl(write_fd_, F_GETFL) | O_NONBLOCK);
  writer_ = std::thread([this] { write_loop(); });
}

EventStream::~EventStream() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (stop_fd_ >= 0) {
    // Wakes a writer waiting for room in a pipe the page no longer drains.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = write(stop_fd_, &one, sizeof one);
  }
  if (writer_.joinable()) {
    writer_.join();
  }
  if (stop_fd_ >= 0) {
    close(stop_fd_);
  }
  if (write_fd_ >= 0) {
    close(write_fd_);
  }
}

void EventStream::push(std::string frame) {
  {
    std::lock_guard lock(mutex_);
    if (broken_ || stopping_) {
      return;
    }
    frames_.push_back(std::move(frame));
  }
  wake_.notify_one();
}

bool EventStream::alive() const {
  std::lock_guard lock(mutex_);
  return !broken_;
}

void EventStream::write_loop() {
  for (;;) {
    std::string batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !frames_.empty(); });
      if (stopping_) {
        return;
      }
      while (!frames_.empty()) {
        batch += frames_.front();
        frames_.pop_front();
      }
    }
    std::size_t written = 0;
    while (written < batch.size()) {
      const ssize_t n =
          send(write_fd_, batch.data() + written, batch.size() - written, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0 && errno == EAGAIN) {
        pollfd waits[2] = {{write_fd_, POLLOUT, 0}, {stop_fd_, POLLIN, 0}};
        poll(waits, 2, -1);
        if ((waits[1].revents & POLLIN) != 0) {
          return;
        }
        continue;
      }
      if (n <= 0) {
        std::lock_guard lock(mutex_);
        broken_ = true;
        frames_.clear();
        return;
      }
      written += static_cast<std::size_t>(n);
    }
  }
}

std::string EventStream::frame(const std::string& event, const Json& payload,
                               std::span<const std::uint8_t> bytes, bool has_bytes) {
  const std::string header = Json{{"e", event}, {"p", payload}, {"b", has_bytes}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(8 + header.size() + bytes.size());
  append_u32(out, static_cast<std::uint32_t>(4 + header.size() + bytes.size()));
  append_u32(out, static_cast<std::uint32_t>(header.size()));
  out += header;
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return out;
}

}  // namespace norb::shell
