#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.hpp"

namespace norb::platform {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
};

// Every process of the system with its parent, in the system's listing order.
Result<std::vector<ProcessEntry>> process_snapshot();

// Forcefully ends the process and all of its descendants at once. Unlike
// kill_process_tree (port_holder.hpp) it never stops them first: a stop would
// be reported by a job-control shell whose command is being ended.
Status terminate_process_tree(std::uint32_t pid);

// The direct children of `parent`, in snapshot order.
std::vector<std::uint32_t> child_processes(std::span<const ProcessEntry> snapshot,
                                           std::uint32_t parent);

// `root` followed by all of its descendants, every parent before its children.
// Safe against the parent cycles that reused process ids can produce.
std::vector<std::uint32_t> process_tree(std::span<const ProcessEntry> snapshot, std::uint32_t root);

}  // namespace norb::platform
