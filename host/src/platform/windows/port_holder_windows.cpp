/*
 * Tells whether a loopback port can be bound, and finds, describes or ends the process listening
 * on it. The process functions run netstat, tasklist and taskkill, and sweep_parsers reads the
 * output of the first two. winsock2.h must come before windows.h, which can otherwise bring in the
 * older, conflicting winsock.h.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include "platform/port_holder.hpp"
#include "platform/sweep_parsers.hpp"
#include "platform/windows/win_util.hpp"
#include "platform/windows_command_line.hpp"
#include "text/utf8_lossy.hpp"

namespace norb::platform {
namespace {

std::string system_folder() { return windows_cmd::system_folder(win::system_root()); }

}  // namespace

bool loopback_port_free(std::uint16_t port) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    // A failure to start Winsock or create the socket reports the port as not free.
    return false;
  }
  bool free = false;
  const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd != INVALID_SOCKET) {
    // Exclusive use, so a listener that allows address reuse still counts as taken.
    const BOOL exclusive = TRUE;
    setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           listen(fd, 1) == 0;
    // Closing gives the port back, so the answer describes this moment and reserves nothing.
    closesocket(fd);
  }
  WSACleanup();
  return free;
}

Result<std::optional<ProcessId>> find_loopback_listener(std::uint16_t port) {
  auto output = win::run_capture(windows_cmd::netstat_argv(system_folder()));
  if (!output) {
    return output.error();
  }
  // An empty optional inside a successful result means that no listener was found.
  return std::optional<ProcessId>(netstat_listening_pid(text::utf8_lossy(output.value()), port));
}

ProcessImage describe_process(ProcessId pid) {
  auto output = win::run_capture(windows_cmd::tasklist_argv(system_folder(), pid));
  // A failed run becomes empty text, which gives an image that is not node and the line "?".
  const std::string text = output ? text::utf8_lossy(output.value()) : std::string();
  return ProcessImage{tasklist_names_node(text), first_output_line(text)};
}

void kill_process_tree(ProcessId pid) {
  win::run_and_wait(windows_cmd::taskkill_argv(system_folder() + "\\taskkill.exe", pid));
}

}  // namespace norb::platform
