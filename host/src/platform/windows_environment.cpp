/*
 * Turns a Windows environment block into name and value pairs, layers stored variables over them
 * and writes a block again. Names are matched by one case folding throughout, so replacing and
 * sorting agree on which names are equal.
 */
#include "platform/windows_environment.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace norb::platform::windows_env {
namespace {

// Folds ASCII letters only, so `é` and `É` stay different. Folding upwards also decides the sort
// order: `_` (0x5F) comes after `Z` (0x5A) but before `a` (0x61).
wchar_t fold(wchar_t c) {
  return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

bool name_less(std::wstring_view a, std::wstring_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return fold(x) < fold(y); });
}

std::wstring join_path_lists(std::wstring first, std::wstring_view second) {
  if (first.empty() || second.empty()) {
    return first + std::wstring(second);
  }
  // A list that already ends in `;` gets no second one, which would leave an empty element.
  if (first.back() != L';') {
    first += L';';
  }
  first += second;
  return first;
}

void overlay(std::vector<Entry>& entries, const std::wstring& name, const std::wstring& value) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const Entry& entry) { return same_name(entry.first, name); });
  if (it == entries.end()) {
    entries.emplace_back(name, value);
  } else {
    // The old spelling and position stay: `Path` laid over `PATH` changes only the value.
    it->second = value;
  }
}

}  // namespace

std::vector<Entry> parse_block(std::wstring_view block) {
  std::vector<Entry> entries;
  while (!block.empty() && block.front() != L'\0') {
    const std::size_t end = block.find(L'\0');
    const std::wstring_view line = block.substr(0, end);
    // Without a closing NUL, `end` is npos and `end + 1` wraps to 0, which would parse the same
    // text forever.
    block = end == std::wstring_view::npos ? std::wstring_view() : block.substr(end + 1);
    // The search starts at 1 so that names like "=C:" keep their leading '='.
    const std::size_t equals = line.find(L'=', 1);
    // `=C:=C:\x` gives the name `=C:` and the value `C:\x`; a string with no later `=` is dropped.
    if (equals == std::wstring_view::npos) {
      continue;
    }
    entries.emplace_back(std::wstring(line.substr(0, equals)),
                         std::wstring(line.substr(equals + 1)));
  }
  return entries;
}

std::vector<Entry> merge(std::vector<Entry> host, std::span<const Entry> machine,
                         std::span<const Entry> user) {
  // The machine's Path is kept aside for joining with the user's: `C:\Windows` and `D:\bin` give
  // `C:\Windows;D:\bin`. The host's own Path is replaced, not joined.
  std::optional<std::wstring> machine_path;
  for (const auto& [name, value] : machine) {
    if (same_name(name, L"Path")) {
      machine_path = value;
    }
    overlay(host, name, value);
  }
  for (const auto& [name, value] : user) {
    if (machine_path && same_name(name, L"Path")) {
      overlay(host, name, join_path_lists(*machine_path, value));
    } else {
      overlay(host, name, value);
    }
  }
  return host;
}

std::wstring make_block(std::span<const Entry> entries) {
  std::vector<Entry> sorted(entries.begin(), entries.end());
  // A stable sort keeps entries with equal names in their given order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Entry& a, const Entry& b) { return name_less(a.first, b.first); });
  std::wstring block;
  for (const auto& [name, value] : sorted) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  // Even an empty block ends with an empty string.
  if (block.empty()) {
    block += L'\0';
  }
  // This second NUL ends the block: `A=1` becomes `A=1`, NUL, NUL.
  block += L'\0';
  return block;
}

}  // namespace norb::platform::windows_env
