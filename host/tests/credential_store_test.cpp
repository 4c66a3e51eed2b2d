/*
 * Tests the credential store both through its registered commands and directly. Most tests use a
 * fixture whose system keyring cannot be opened, which forces the store onto its file, while the
 * last one supplies a working backend in memory. Besides stored values, the tests check what
 * leaves the store by other ways: log lines, change events, error messages and the file's
 * permissions.
 */
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/command_registry.hpp"
#include "bridge/event_sink.hpp"
#include "credentials/credential_commands.hpp"
#include "credentials/credential_store.hpp"
#include "support/test_support.hpp"

namespace norb {
namespace {

// The two values are distinctive and differ from each other, so finding either in a log line can
// only mean that a credential was written there.
constexpr const char* kToken = "tok-4f9d2c-secret";
constexpr const char* kRefresh = "ref-77ab10-secret";

// Host events as the windows would receive them.
class EventLog final : public EventSink {
 public:
  void emit(const std::string& event, const Json& payload) override {
    const std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload);
  }
  // Returns the events gathered so far and leaves the list empty, so each check sees only what
  // happened since the previous one.
  std::vector<std::pair<std::string, Json>> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// A store whose system keyring is missing, as on a headless machine.
struct HeadlessStore {
  // Members are destroyed in reverse order: the registry and the store go first, while the log and
  // the event list they refer to still exist and the folder is still there.
  test::TempDir dir;
  std::vector<std::string> log;
  EventLog events;
  std::shared_ptr<CredentialStore> store;
  CommandRegistry registry;

  HeadlessStore() {
    // The opener always fails, which is what sends the store to the file. The log callback writes
    // into this object, so the fixture must stay where it was built.
    store = std::make_shared<CredentialStore>(
        []() -> Result<std::unique_ptr<platform::SecretBackend>> { return Error{"no keyring"}; },
        file(), [this](std::string_view line) { log.emplace_back(line); });
    register_credential_commands(registry, store, events);
  }

  [[nodiscard]] std::filesystem::path file() const {
    // The fixture does not create the `data` folder, so the first successful write has to.
    return dir.path() / "data" / "credentials.json";
  }

  // Looks the command up as the bridge would, checks that it is meant for a worker, and runs its
  // handler directly on the test's thread. Results are therefore ready on return and no test has
  // to wait.
  Result<Json> call(const char* name, const Json& args) {
    const Command* command = registry.find(name);
    EXPECT_NE(command, nullptr) << name;
    EXPECT_EQ(command->thread, CommandThread::Worker);
    return command->handler(args, {"main"});
  }
};

TEST(CredentialStore, FileFallbackRoundTripIsPrivateAndNeverLogsAValue) {
  HeadlessStore headless;
  // A key that was never set reads as null and is not an error, even before the file exists.
  EXPECT_EQ(headless.call("credential_get", {{"key", "norb_token"}}).value(), Json(nullptr));

  ASSERT_TRUE(headless.call("credential_set", {{"key", "norb_token"}, {"value", kToken}}).ok());
  ASSERT_TRUE(
      headless.call("credential_set", {{"key", "norb_refresh_token"}, {"value", kRefresh}}).ok());
  EXPECT_EQ(headless.call("credential_get", {{"key", "norb_token"}}).value(), Json(kToken));
  EXPECT_EQ(headless.call("credential_get", {{"key", "norb_refresh_token"}}).value(),
            Json(kRefresh));

#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat(headless.file().c_str(), &info), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner and
  // nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600);
#endif

  // A second store over the same file (the next program start) reads the same values.
  CredentialStore reopened(
      []() -> Result<std::unique_ptr<platform::SecretBackend>> { return Error{"no keyring"}; },
      headless.file(), nullptr);
  // This store has no log callback, so using the file must also work when there is nobody to tell.
  EXPECT_EQ(reopened.get("norb_token").value(), std::optional<std::string>(kToken));

  ASSERT_TRUE(headless.call("credential_delete", {{"key", "norb_token"}}).ok());
  // Deleting a key that is already gone succeeds, so callers need not check first.
  ASSERT_TRUE(headless.call("credential_delete", {{"key", "norb_token"}}).ok());
  EXPECT_EQ(headless.call("credential_get", {{"key", "norb_token"}}).value(), Json(nullptr));
  // Removing one key must rewrite the file without losing the other.
  EXPECT_EQ(headless.call("credential_get", {{"key", "norb_refresh_token"}}).value(),
            Json(kRefresh));

  // Many operations ran on this store, but only one line is expected. It names the file, and
  // neither value may appear in it.
  ASSERT_EQ(headless.log.size(), 1U) << "the fallback is announced once";
  EXPECT_NE(headless.log[0].find("credentials.json"), std::string::npos);
  for (const auto& line : headless.log) {
    EXPECT_EQ(line.find(kToken), std::string::npos);
    EXPECT_EQ(line.find(kRefresh), std::string::npos);
  }
}

// Other windows hold the tokens they read at load; every change tells them to read again,
// naming the key but never carrying the value.
TEST(CredentialStore, AnnouncesEachSuccessfulChangeByKeyOnly) {
  using Events = std::vector<std::pair<std::string, Json>>;
  HeadlessStore headless;
  ASSERT_TRUE(headless.call("credential_get", {{"key", "norb_token"}}).ok());
  // Taking the events here also gives the next check an empty list to start from.
  EXPECT_EQ(headless.events.take(), Events{}) << "reading changes nothing";

  ASSERT_TRUE(headless.call("credential_set", {{"key", "norb_token"}, {"value", kToken}}).ok());
  ASSERT_TRUE(
      headless.call("credential_set", {{"key", "norb_refresh_token"}, {"value", kRefresh}}).ok());
  ASSERT_TRUE(headless.call("credential_delete", {{"key", "norb_token"}}).ok());
  const Events expected = {
      {"credentials:changed", {{"key", "norb_token"}}},
      {"credentials:changed", {{"key", "norb_refresh_token"}}},
      {"credentials:changed", {{"key", "norb_token"}}},
  };
  // Comparing whole payloads means an extra field, such as the value, would fail the test, and so
  // would a wrong order.
  EXPECT_EQ(headless.events.take(), expected);

  // Refused or failed changes announce nothing.
  EXPECT_FALSE(headless.call("credential_set", {{"key", "other"}, {"value", kToken}}).ok());
  EXPECT_FALSE(headless.call("credential_delete", {{"key", "other"}}).ok());
  // The key is a known one, but the value is missing.
  EXPECT_FALSE(headless.call("credential_set", {{"key", "norb_token"}}).ok());
  // Puts a plain file where the store's folder was, so the next write passes the argument checks
  // and fails on disk. Unlike removing permissions, this also works when the tests run as a
  // privileged user.
  std::filesystem::remove_all(headless.file().parent_path());
  test::write_text(headless.file().parent_path(), "a file where the folder should be");
  EXPECT_FALSE(headless.call("credential_set", {{"key", "norb_token"}, {"value", kToken}}).ok());
  // One check covers all four failures above, since the list was last emptied before them.
  EXPECT_EQ(headless.events.take(), Events{});
}

// Keys outside the known set are refused by all three commands, whatever the key looks like, and
// argument errors name the key at fault. Exact messages are compared because callers receive them
// as they are.
TEST(CredentialStore, RefusesOtherKeysAndBadArguments) {
  HeadlessStore headless;
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"credential_get", {{"key", "norb_selected_project_id"}}, "Refused: unknown credential key"},
      {"credential_set",
       {{"key", "../../etc/passwd"}, {"value", "x"}},
       "Refused: unknown credential key"},
      {"credential_delete", {{"key", ""}}, "Refused: unknown credential key"},
      {"credential_get", Json::object(), "missing required key `key`"},
      {"credential_set", {{"key", "norb_token"}}, "missing required key `value`"},
      {"credential_set", {{"key", "norb_token"}, {"value", 5}}, "invalid args `value`"},
  };
  for (const auto& c : cases) {
    const auto result = headless.call(c.command, c.args);
    // Stops the test here on a success, because the next line reads the error.
    ASSERT_FALSE(result.ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(result.error().message, c.error) << c.command << " " << c.args.dump();
  }
  // None of the refused calls may have created the file, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(headless.file()));
}

TEST(CredentialStore, DamagedFileReadsAsEmptyAndIsRepairedByTheNextWrite) {
  HeadlessStore headless;
  std::filesystem::create_directories(headless.file().parent_path());
  // The file exists but cannot be parsed, a different case from a missing file, though both must
  // read as empty.
  test::write_text(headless.file(), "{not json");
  EXPECT_EQ(headless.call("credential_get", {{"key", "norb_token"}}).value(), Json(nullptr));
  // The write has to replace the damaged content, since the read that follows must find the value.
  ASSERT_TRUE(headless.call("credential_set", {{"key", "norb_token"}, {"value", kToken}}).ok());
  EXPECT_EQ(headless.call("credential_get", {{"key", "norb_token"}}).value(), Json(kToken));
}

// A working system store is used as is, and nothing is written to the file.
TEST(CredentialStore, PrefersTheSystemStore) {
  test::TempDir dir;
  // Shared between the test and the backend, so the test can look at what was stored although the
  // store owns the backend.
  const auto kept = std::make_shared<std::map<std::string, std::string>>();
  class MemoryBackend final : public platform::SecretBackend {
   public:
    explicit MemoryBackend(std::shared_ptr<std::map<std::string, std::string>> kept)
        : kept_(std::move(kept)) {}
    Result<std::optional<std::string>> get(std::string_view key) override {
      const auto found = kept_->find(std::string(key));
      if (found == kept_->end()) {
        // A missing entry is a successful result holding an empty optional, which keeps "not
        // found" apart from a backend failure.
        return std::optional<std::string>{};
      }
      return std::optional<std::string>{found->second};
    }
    Status set(std::string_view key, std::string_view value) override {
      (*kept_)[std::string(key)] = std::string(value);
      return Ok{};
    }
    Status remove(std::string_view key) override {
      // Erasing a key that is not in the map does nothing, so removal succeeds either way.
      kept_->erase(std::string(key));
      return Ok{};
    }

   private:
    std::shared_ptr<std::map<std::string, std::string>> kept_;
  };
  std::vector<std::string> log;
  CredentialStore store(
      [kept]() -> Result<std::unique_ptr<platform::SecretBackend>> {
        return std::unique_ptr<platform::SecretBackend>(std::make_unique<MemoryBackend>(kept));
      },
      dir.path() / "credentials.json", [&log](std::string_view line) { log.emplace_back(line); });
  ASSERT_TRUE(store.set("norb_token", kToken).ok());
  // Reading the map directly shows that the value reached the backend. A round trip through the
  // store alone would also pass if it had used the file.
  EXPECT_EQ(kept->at("norb_token"), kToken);
  EXPECT_EQ(store.get("norb_token").value(), std::optional<std::string>(kToken));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "credentials.json"));
  // The log line belongs to the file fallback, so it must not appear here.
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace norb
