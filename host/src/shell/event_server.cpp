/*
 * Accepts WebSocket connections on a loopback port and hands each upgraded socket to its owner's
 * callback. The constructor binds the port and starts one acceptor thread, which checks a request,
 * answers the handshake and passes the descriptor on. Both callbacks run on that thread, so what
 * they use must be fit for access from there and live until the destructor has joined it.
 */
#include "shell/event_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace norb::shell {

namespace {

// Returns the value as sent, without percent-decoding; a missing key and an empty value both give
// "". For "token" in "/events?window=main&token=abc", the first pair is passed over and "abc"
// returned.
std::string query_value(std::string_view target, std::string_view key) {
  const auto query = target.find('?');
  if (query == std::string_view::npos) {
    return {};
  }
  std::string_view rest = target.substr(query + 1);
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    // The size test keeps the index in range, and requiring "=" right after the key stops "token"
    // from matching "tokens=1".
    if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=') {
      return std::string(pair.substr(key.size() + 1));
    }
    if (end == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(end + 1);
  }
  return {};
}

std::string header_value(std::string_view request, std::string_view name) {
  std::size_t at = 0;
  while ((at = request.find("\r\n", at)) != std::string_view::npos) {
    // Stepping past the line break skips the request line at first, and keeps `continue` from
    // finding the same break again.
    at += 2;
    const auto colon = request.find(':', at);
    const auto end = request.find("\r\n", at);
    // A colon beyond the line's end belongs to a later header, so this line has none.
    if (colon == std::string_view::npos || end == std::string_view::npos || colon > end) {
      continue;
    }
    std::string_view field = request.substr(at, colon - at);
    if (field.size() == name.size() &&
        std::equal(field.begin(), field.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      std::string_view value = request.substr(colon + 1, end - colon - 1);
      while (!value.empty() && value.front() == ' ') {
        value.remove_prefix(1);
      }
      return std::string(value);
    }
  }
  return {};
}

// The Sec-WebSocket-Accept value for a client's key (RFC 6455, section 4.2.2).
std::string websocket_accept(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  // The hash must be encoded as its 20 raw bytes, not as hex text. `length` goes in as the buffer
  // size and comes back as the bytes written.
  std::array<guint8, 20> digest{};
  gsize length = digest.size();
  g_checksum_get_digest(checksum, digest.data(), &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest.data(), length);
  std::string accept(encoded);
  g_free(encoded);
  return accept;
}

// Only the list is lowercased, so `token` must be given in lower case.
bool has_token(std::string_view list, std::string_view token) {
  std::string lowered(list);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered.find(token) != std::string::npos;
}

void send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // A send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error here instead of a SIGPIPE that would end the process.
    const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

EventServer::EventServer(std::vector<std::string> allowed_origins, Authorize authorize, Adopt adopt)
    : allowed_origins_(std::move(allowed_origins)),
      authorize_(std::move(authorize)),
      adopt_(std::move(adopt)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one. `port_` is
  // set only once every step has worked, and url() is empty while it is 0.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || stop_fd_ < 0 ||
      bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 8) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

EventServer::~EventServer() {
  if (stop_fd_ >= 0) {
    const std::uint64_t one = 1;
    // Wakes the acceptor from its poll. The join must come before the closes, or the thread could
    // poll a descriptor number already reused elsewhere. It also waits for a request being served.
    [[maybe_unused]] auto ignored = write(stop_fd_, &one, sizeof one);
  }
  if (acceptor_.joinable()) {
    acceptor_.join();
  }
  if (listen_fd_ >= 0) {
    close(listen_fd_);
  }
  if (stop_fd_ >= 0) {
    close(stop_fd_);
  }
}

std::string EventServer::url() const {
  return port_ == 0 ? "" : "ws://127.0.0.1:" + std::to_string(port_) + "/events";
}

void EventServer::accept_loop() {
  for (;;) {
    std::array<pollfd, 2> waits{{{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}}};
    if (poll(waits.data(), waits.size(), -1) < 0) {
      continue;
    }
    // Checked before accepting, so waiting clients do not delay the end. The eventfd is not read,
    // so it stays readable and a stop sent during serve() is seen on the next round.
    if ((waits[1].revents & POLLIN) != 0) {
      return;
    }
    const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
      serve(client);
    }
  }
}

// Owns the socket until `adopt_` takes it, so each earlier return closes it. Connections are
// served one at a time on the acceptor thread.
void EventServer::serve(int socket_fd) {
  // Requests are one short WebSocket upgrade GET; anything slow or oversized is dropped.
  timeval timeout{2, 0};
  setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string request;
  std::array<char, 1024> buffer{};
  // The size is tested before each read, so the request can reach 8191 + 1024 = 9215 bytes.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
    const ssize_t n = recv(socket_fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) {
      close(socket_fd);
      return;
    }
    request.append(buffer.data(), static_cast<std::size_t>(n));
  }
  const auto line_end = request.find("\r\n");
  const std::string_view line = std::string_view(request).substr(0, line_end);
  const std::string origin = header_value(request, "Origin");
  // The origin must equal a listed one exactly. Browsers set this header themselves, so a page
  // cannot choose its value.
  const bool origin_allowed =
      std::find(allowed_origins_.begin(), allowed_origins_.end(), origin) != allowed_origins_.end();
  if (line.substr(0, 12) != "GET /events?" || !origin_allowed) {
    send_all(socket_fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close(socket_fd);
    return;
  }
  const auto target_end = line.find(' ', 4);
  // Offset 4 skips "GET ", and the target ends at the next space.
  const std::string_view target = line.substr(4, target_end - 4);
  const std::string label = query_value(target, "window");
  const std::string key = header_value(request, "Sec-WebSocket-Key");
  if (!has_token(header_value(request, "Upgrade"), "websocket") || key.empty()) {
    send_all(socket_fd,
             "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close(socket_fd);
    return;
  }
  // Asked last, so the callback sees only requests that passed the other checks. The label is
  // merely what the client states; the callback decides whether the token fits it.
  if (!authorize_(label, query_value(target, "token"))) {
    send_all(socket_fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close(socket_fd);
    return;
  }
  // The limit would stay with the descriptor after the handover; zero removes it, so later reads
  // may wait indefinitely.
  timeval no_timeout{0, 0};
  setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &no_timeout, sizeof no_timeout);
  // The reply has to go out before the handover, because the client expects it ahead of any frame.
  send_all(socket_fd,
           "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
               websocket_accept(key) + "\r\n\r\n");
  // From here the callback owns the descriptor, so it is not closed here.
  adopt_(label, socket_fd);
}

}  // namespace norb::shell
