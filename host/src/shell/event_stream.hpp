#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "core/json.hpp"

namespace norb::shell {

// A loopback WebSocket that carries host events to one page as framed bytes:
// [u32 frame length][u32 header length][header JSON][raw bytes], lengths
// little-endian, several frames to a binary message. Byte payloads cross
// without any text encoding, which keeps heavy terminal output cheap on both
// sides.
class EventStream {
 public:
  // Takes ownership of a connected socket whose handshake was answered.
  explicit EventStream(int socket_fd);
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;
  EventStream(EventStream&&) = delete;
  EventStream& operator=(EventStream&&) = delete;
  ~EventStream();

  // Queues one frame; any thread. Frames are written in the order queued.
  void push(std::string frame);
  // False once the page stopped reading (reload, window gone).
  [[nodiscard]] bool alive() const;

  static std::string frame(const std::string& event, const Json& payload,
                           std::span<const std::uint8_t> bytes, bool has_bytes);

 private:
  void write_loop();

  int write_fd_ = -1;
  int stop_fd_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> frames_;
  std::size_t queued_bytes_ = 0;
  bool stopping_ = false;
  bool broken_ = false;
  std::thread writer_;
};

}  // namespace norb::shell
