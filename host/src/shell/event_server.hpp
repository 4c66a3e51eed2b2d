#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace norb::shell {

// Accepts the pages' event-stream connections on a loopback port. A request is
// a WebSocket upgrade of "GET /events?window=<label>&token=<secret>" from an
// allowed page origin; `authorize` decides, and `adopt` takes the socket once
// the handshake is answered. WebKit moves binary WebSocket messages into a page
// faster than a streamed HTTP body, which matters for heavy terminal output.
class EventServer {
 public:
  using Authorize = std::function<bool(const std::string& label, const std::string& token)>;
  using Adopt = std::function<void(const std::string& label, int socket_fd)>;

  EventServer(std::vector<std::string> allowed_origins, Authorize authorize, Adopt adopt);
  EventServer(const EventServer&) = delete;
  EventServer& operator=(const EventServer&) = delete;
  EventServer(EventServer&&) = delete;
  EventServer& operator=(EventServer&&) = delete;
  ~EventServer();

  // "ws://127.0.0.1:<port>/events", or "" when no port could be opened.
  [[nodiscard]] std::string url() const;

 private:
  void accept_loop();
  void serve(int socket_fd);

  std::vector<std::string> allowed_origins_;
  Authorize authorize_;
  Adopt adopt_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
};

}  // namespace norb::shell
