#include "shell/event_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace norb::shell {

namespace {

void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFFU));
  }
}

// Queued frames travel together in one WebSocket message up to this size; the
// page splits them again, so one terminal read still arrives as one event. The
// page's WebSocket client closes the connection on a frame of 128 KiB or more,
// losing everything queued behind it, so frames stay well below that and a
// larger event goes out in fragments.
constexpr std::size_t kMaxFrame = 64U << 10U;
constexpr std::size_t kMaxMessage = kMaxFrame;

// While output keeps coming (the last message went out moments ago), the writer
// lingers briefly so a burst of small reads shares one message: the page pays
// per message, not per byte. A lone event after a quiet spell (a keystroke's
// echo) goes out at once.
constexpr auto kBurstWindow = std::chrono::milliseconds(4);
constexpr auto kLinger = std::chrono::microseconds(1500);

// An unmasked frame header (server to client, RFC 6455 5.2).
void append_frame_header(std::string& out, bool final, std::uint8_t opcode, std::size_t length) {
  out.push_back(static_cast<char>((final ? 0x80U : 0U) | opcode));
  if (length < 126) {
    out.push_back(static_cast<char>(length));
  } else if (length <= 0xFFFF) {
    out.push_back(static_cast<char>(126));
    out.push_back(static_cast<char>((length >> 8U) & 0xFFU));
    out.push_back(static_cast<char>(length & 0xFFU));
  } else {
    out.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      out.push_back(static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xFFU));
    }
  }
}

// One binary message, in as many frames as its size needs.
std::string websocket_message(const std::string& payload) {
  constexpr std::uint8_t kBinary = 0x2;
  constexpr std::uint8_t kContinuation = 0x0;
  std::string out;
  out.reserve(payload.size() + 10 * (1 + payload.size() / kMaxFrame));
  std::size_t offset = 0;
  do {
    const std::size_t size = std::min(kMaxFrame, payload.size() - offset);
    append_frame_header(out, offset + size == payload.size(), offset == 0 ? kBinary : kContinuation,
                        size);
    out.append(payload, offset, size);
    offset += size;
  } while (offset < payload.size());
  return out;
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
    queued_bytes_ += frame.size();
    frames_.push_back(std::move(frame));
  }
  wake_.notify_one();
}

bool EventStream::alive() const {
  std::lock_guard lock(mutex_);
  return !broken_;
}

void EventStream::write_loop() {
  auto last_sent = std::chrono::steady_clock::time_point{};
  for (;;) {
    std::string payload;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !frames_.empty(); });
      if (!stopping_ && std::chrono::steady_clock::now() - last_sent < kBurstWindow) {
        wake_.wait_for(lock, kLinger, [this] { return stopping_ || queued_bytes_ >= kMaxMessage; });
      }
      if (stopping_) {
        return;
      }
      std::size_t length = 0;
      auto end = frames_.begin();
      do {
        length += end->size();
        ++end;
      } while (end != frames_.end() && length + end->size() <= kMaxMessage);
      payload.reserve(length);
      for (auto it = frames_.begin(); it != end; ++it) {
        payload += *it;
      }
      frames_.erase(frames_.begin(), end);
      queued_bytes_ -= length;
    }
    const std::string batch = websocket_message(payload);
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
    last_sent = std::chrono::steady_clock::now();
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
