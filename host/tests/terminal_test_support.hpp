#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "bridge/command_registry.hpp"
#include "bridge/event_sink.hpp"
#include "platform/process_tree.hpp"
#include "terminal/terminal_commands.hpp"
#include "terminal/terminal_manager.hpp"

namespace norb::test_support {

inline constexpr auto kPatience = std::chrono::seconds(30);

// Keeps every event; output bytes are also joined per terminal id.
class RecordingSink final : public EventSink {
 public:
  struct Event {
    std::string name;
    Json fields;  // the payload without `data`
    std::string bytes;
    std::string window;  // the one window it was sent to; empty when sent to all
  };

  void emit(const std::string& event, const Json& payload) override { emit_to("", event, payload); }

  void emit_bytes(const std::string& event, Json fields,
                  std::span<const std::uint8_t> bytes) override {
    emit_bytes_to("", event, std::move(fields), bytes);
  }

  void emit_to(const std::string& window, const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back(Event{event, payload, {}, window});
    changed_.notify_all();
  }

  void emit_bytes_to(const std::string& window, const std::string& event, Json fields,
                     std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    std::string text(bytes.begin(), bytes.end());
    if (event == "terminal:data" && fields.contains("id") && fields["id"].is_string()) {
      output_[fields["id"].get<std::string>()] += text;
    }
    events_.push_back(Event{event, std::move(fields), std::move(text), window});
    changed_.notify_all();
  }

  [[nodiscard]] std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  [[nodiscard]] std::string output(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = output_.find(id);
    return it == output_.end() ? std::string() : it->second;
  }

  // Waits until the output of `id` since byte `from` contains `needle`.
  bool wait_for_output(const std::string& id, std::string_view needle, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      auto it = output_.find(id);
      return it != output_.end() && it->second.size() > from &&
             it->second.find(needle, from) != std::string::npos;
    });
  }

  [[nodiscard]] std::vector<Json> exits(const std::string& id) const {
    std::lock_guard lock(mutex_);
    std::vector<Json> found;
    for (const Event& event : events_) {
      if (event.name == "terminal:exit" && event.fields.value("id", "") == id) {
        found.push_back(event.fields);
      }
    }
    return found;
  }

  std::optional<Json> wait_for_exit(const std::string& id) {
    std::unique_lock lock(mutex_);
    std::optional<Json> found;
    changed_.wait_for(lock, kPatience, [&] {
      for (const Event& event : events_) {
        if (event.name == "terminal:exit" && event.fields.value("id", "") == id) {
          found = event.fields;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::map<std::string, std::string> output_;
};

template <class Predicate>
bool eventually(Predicate predicate) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline std::size_t open_descriptor_count() {
  std::error_code error;
  auto listing = std::filesystem::directory_iterator("/proc/self/fd", error);
  // The iterator's own descriptor is counted too, the same way every time.
  return static_cast<std::size_t>(std::distance(begin(listing), end(listing)));
}

// The state letter of /proc/<pid>/stat; nullopt once the process is reaped.
inline std::optional<char> process_state(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return std::nullopt;  // the process went away while we read (ESRCH)
  }
  auto close = text.rfind(") ");
  if (close == std::string::npos || close + 2 >= text.size()) {
    return std::nullopt;
  }
  return text[close + 2];
}

inline bool reaped(std::uint32_t pid) { return !process_state(pid).has_value(); }

// Ended: reaped, or a zombie left to whoever adopted it.
inline bool ended(std::uint32_t pid) {
  auto state = process_state(pid);
  return !state || *state == 'Z' || *state == 'X';
}

// Children of this test process, zombies included.
inline std::vector<std::uint32_t> own_children() {
  auto snapshot = platform::process_snapshot();
  if (!snapshot) {
    return {};
  }
  return platform::child_processes(snapshot.value(), static_cast<std::uint32_t>(::getpid()));
}

// Terminal commands over real shells. dash runs as the login shell with no
// start-up files, so what the tests type is all that runs.
class TerminalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // NOLINTBEGIN(concurrency-mt-unsafe): set before any shell starts.
    ::setenv("SHELL", "/bin/dash", 1);
    ::setenv("PS1", "$ ", 1);
    ::unsetenv("ENV");
    // NOLINTEND(concurrency-mt-unsafe)
  }

  void SetUp() override { register_terminal_commands(registry_, terminals_, sink_); }

  void TearDown() override {
    for (const std::string& id : spawned_) {
      terminals_.kill(id);
    }
    EXPECT_TRUE(eventually([] { return own_children().empty(); }))
        << "a shell was left running or unreaped";
  }

  Result<Json> call(const std::string& command, const Json& args,
                    const std::string& window = "main") {
    const Command* found = registry_.find(command);
    if (found == nullptr) {
      return Error{"no command " + command};
    }
    return found->handler(args, CallContext{window});
  }

  void write(const std::string& id, const std::string& data) {
    EXPECT_EQ(answer("terminal_write", {{"id", id}, {"data", data}}), Json(nullptr));
  }

  // The answer of a command that must succeed.
  Json answer(const std::string& command, const Json& args) {
    auto result = call(command, args);
    EXPECT_TRUE(result.ok()) << command << ": " << (result.ok() ? "" : result.error().message);
    return result.ok() ? result.value() : Json("failed");
  }

  void spawn(const std::string& id, Json args = Json::object()) {
    args["id"] = id;
    if (!args.contains("cols")) {
      args["cols"] = 80;
    }
    if (!args.contains("rows")) {
      args["rows"] = 24;
    }
    spawned_.insert(id);
    EXPECT_EQ(answer("terminal_spawn", args), Json(nullptr));
  }

  // Has the shell print `tag=<text>` and returns <text>, the expansion of
  // `text` in double quotes. The typed line reads `tag""=`, so its echo never matches.
  std::string run(const std::string& id, const std::string& tag, const std::string& text) {
    const std::size_t from = sink_.output(id).size();
    const std::string line = "echo \"" + tag + "\"\"=" + text + "\"\r";
    EXPECT_EQ(answer("terminal_write", {{"id", id}, {"data", line}}), Json(nullptr));
    const std::string marker = tag + "=";
    std::string value;
    bool found = eventually([&] {
      std::string out = sink_.output(id);
      auto at = out.find(marker, from);
      auto end = at == std::string::npos ? at : out.find("\r\n", at);
      if (end == std::string::npos) {
        return false;
      }
      value = out.substr(at + marker.size(), end - at - marker.size());
      return true;
    });
    if (!found) {
      ADD_FAILURE() << "no " << marker << " from " << id
                    << " in: " << sink_.output(id).substr(from);
    }
    return value;
  }

  RecordingSink sink_;
  TerminalManager terminals_;
  CommandRegistry registry_;
  std::set<std::string> spawned_;
};

}  // namespace norb::test_support
