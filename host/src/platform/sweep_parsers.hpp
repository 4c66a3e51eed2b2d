#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of the tools' output used to find and identify the process holding
// the Engine port. Pure, so both platforms' forms are tested everywhere.
namespace norb::platform {

// Windows `netstat -ano -p TCP`: the pid on the first line that mentions
// "127.0.0.1:<port>" and "LISTENING" and whose last field is a decimal u32.
std::optional<std::uint32_t> netstat_listening_pid(std::string_view output, std::uint16_t port);

// Windows `tasklist /FO CSV /NH`: whether the first CSV field is the quoted
// image name node.exe or node (ASCII case ignored, no leading trimming).
bool tasklist_names_node(std::string_view output);

// The first line of a tool's output without its line end, trimmed; "?" when
// the output is empty.
std::string first_output_line(std::string_view output);

// Linux /proc/net/tcp or /proc/net/tcp6: the socket inodes listening on the
// loopback or wildcard address at `port`.
std::vector<std::uint64_t> proc_net_listening_inodes(std::string_view table, std::uint16_t port);

// Linux /proc/<pid>/fd link target "socket:[<inode>]": the inode.
std::optional<std::uint64_t> socket_inode_from_link(std::string_view link);

// Linux: the Engine runtime is node (also packaged as nodejs).
bool is_node_image(std::string_view comm, std::string_view exe_basename);

}  // namespace norb::platform
