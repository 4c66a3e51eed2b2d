#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.hpp"

namespace norb::platform {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  // POSIX: the session the process belongs to (its leader's pid); 0 on Windows.
  std::uint32_t session_id = 0;
};

// Every process of the system with its parent, in the system's listing order.
Result<std::vector<ProcessEntry>> process_snapshot();

// Forcefully ends the process and all of its descendants at once. Unlike
// kill_process_tree (port_holder.hpp) it never stops them first: a stop would
// be reported by a job-control shell whose command is being ended.
Status terminate_process_tree(std::uint32_t pid);

// Forcefully ends everything a terminal's shell started: on POSIX the leader,
// its descendants and every other member of its session (background jobs in
// process groups of their own, children left to init by a parent that ended);
// on Windows the process tree as terminate_process_tree does.
Status terminate_session(std::uint32_t leader);

// The direct children of `parent`, in snapshot order.
std::vector<std::uint32_t> child_processes(std::span<const ProcessEntry> snapshot,
                                           std::uint32_t parent);

// `root` followed by all of its descendants, every parent before its children.
// Safe against the parent cycles that reused process ids can produce.
std::vector<std::uint32_t> process_tree(std::span<const ProcessEntry> snapshot, std::uint32_t root);

// process_tree(`leader`) followed by every other process whose session is `leader`'s.
std::vector<std::uint32_t> session_members(std::span<const ProcessEntry> snapshot,
                                           std::uint32_t leader);

}  // namespace norb::platform
