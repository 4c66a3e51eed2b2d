#include "platform/process_tree.hpp"

#include <cstddef>
#include <unordered_set>

namespace norb::platform {

std::vector<std::uint32_t> child_processes(std::span<const ProcessEntry> snapshot,
                                           std::uint32_t parent) {
  std::vector<std::uint32_t> children;
  for (const ProcessEntry& entry : snapshot) {
    // An entry that names itself as parent is not its own child.
    if (entry.parent_pid == parent && entry.pid != parent) {
      children.push_back(entry.pid);
    }
  }
  return children;
}

std::vector<std::uint32_t> process_tree(std::span<const ProcessEntry> snapshot,
                                        std::uint32_t root) {
  std::vector<std::uint32_t> tree{root};
  std::unordered_set<std::uint32_t> seen{root};
  // Breadth first: the list itself is the queue.
  for (std::size_t next = 0; next < tree.size(); ++next) {
    for (std::uint32_t child : child_processes(snapshot, tree[next])) {
      // Each pid enters the list once, so the walk ends even on a cycle: 1 under 2 and 2 under 1
      // from root 1 gives 1, 2.
      if (seen.insert(child).second) {
        tree.push_back(child);
      }
    }
  }
  return tree;
}

std::vector<std::uint32_t> session_members(std::span<const ProcessEntry> snapshot,
                                           std::uint32_t leader) {
  std::vector<std::uint32_t> members = process_tree(snapshot, leader);
  std::unordered_set<std::uint32_t> seen(members.begin(), members.end());
  for (const ProcessEntry& entry : snapshot) {
    if (entry.session_id == leader && leader != 0 && seen.insert(entry.pid).second) {
      members.push_back(entry.pid);
    }
  }
  return members;
}

}  // namespace norb::platform
