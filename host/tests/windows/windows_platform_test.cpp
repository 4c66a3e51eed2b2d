// The Windows implementations against the real system calls. They run under
// Wine on the build machine; where Wine behaves unlike Windows the test says so
// and checks what Wine can show.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/identity.hpp"
#include "bridge/command_registry.hpp"
#include "commands/system_commands.hpp"
#include "platform/graphics.hpp"
#include "platform/paths.hpp"
#include "platform/port_holder.hpp"
#include "platform/process.hpp"
#include "platform/process_tree.hpp"
#include "platform/secret_store.hpp"
#include "platform/single_instance.hpp"
#include "platform/url_scheme.hpp"
#include "platform/windows/stored_environment.hpp"
#include "platform/windows/win_util.hpp"
#include "support/test_support.hpp"

namespace norb {
namespace {

using platform::win::narrow;
using platform::win::UniqueHandle;
using platform::win::widen;
using test::eventually;
using test::read_text;
using test::TempDir;

// Joins the process id and the uptime in milliseconds, so that names left in system-wide places by
// one run do not meet those of another.
std::string unique_name(const char* prefix) {
  return std::string(prefix) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(GetTickCount64());
}

// Reads a string value as it is stored: RRF_NOEXPAND leaves %SystemRoot% and the like unexpanded.
// A null value name reads the key's default value, and a missing key or value gives nullopt, which
// callers can tell from a stored empty string.
std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key,
                                          const wchar_t* value) {
  // The first call has no buffer and only asks for the size, which the registry counts in bytes.
  DWORD size = 0;
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                   nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                   nullptr, text.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The reported size includes the terminator. A stored "ab" takes 6 bytes and so 3 characters,
  // and is cut back to 2 here; otherwise comparisons with plain strings would fail.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// A value under HKCU\Environment for the length of a test, restored after.
class StoredVariable {
 public:
  // The old value is read in the initialiser list, before the body overwrites it.
  StoredVariable(const wchar_t* name, const std::wstring& value, DWORD type)
      : name_(name), old_(registry_text(HKEY_CURRENT_USER, L"Environment", name)) {
    set(value, type);
  }
  // Neither copied nor moved, since a second object would put the old value back a second time.
  StoredVariable(const StoredVariable&) = delete;
  StoredVariable& operator=(const StoredVariable&) = delete;
  StoredVariable(StoredVariable&&) = delete;
  StoredVariable& operator=(StoredVariable&&) = delete;
  ~StoredVariable() {
    if (old_) {
      set(*old_, REG_EXPAND_SZ);
    } else {
      // Nothing was stored before the test, so the value is deleted; writing an empty one would
      // leave a variable that had not existed.
      RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", name_);
    }
  }

 private:
  void set(const std::wstring& value, DWORD type) {
    // The size is in bytes and counts the terminating NUL, as the registry expects for string
    // types.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Environment", name_, type, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// Returns the first entry whose name matches without regard to case, because the spelling in the
// block may be Path or PATH. A variable that is set but empty gives an empty string, an absent one
// nullopt.
std::optional<std::wstring> entry(const std::vector<platform::windows_env::Entry>& entries,
                                  std::wstring_view name) {
  for (const auto& [key, value] : entries) {
    // The lengths are passed explicitly because a string_view need not end in a NUL.
    if (CompareStringOrdinal(key.data(), static_cast<int>(key.size()), name.data(),
                             static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
      return value;
    }
  }
  return std::nullopt;
}

TEST(WindowsEnvironment, ShellSeesTheStoredUserPathAfterTheMachinesAndExpandedValues) {
  const std::wstring machine_path =
      registry_text(HKEY_LOCAL_MACHINE,
                    L"System\\CurrentControlSet\\Control\\Session Manager\\Environment", L"Path")
          .value_or(L"");
  ASSERT_FALSE(machine_path.empty()) << "the machine has a stored Path";
  // Both values are written before the block is requested and stay until the test ends, also when
  // an assertion returns early.
  const StoredVariable user_path(L"Path", L"C:\\norb-user-tools", REG_SZ);
  // REG_EXPAND_SZ marks the text as holding references to expand, which the check on NORB_STORED
  // relies on.
  const StoredVariable expanded(L"NORB_STORED", L"%SystemRoot%\\norb", REG_EXPAND_SZ);

  const std::wstring block = platform::shell_environment_block();
  const auto entries = platform::windows_env::parse_block(block);
  const auto path = entry(entries, L"Path");
  ASSERT_TRUE(path.has_value());
  // Only the tail is compared, since the machine's part differs between systems. The ';' in the
  // expected text shows that something stands before the user's folder.
  EXPECT_EQ(path->substr(path->size() - std::wstring(L";C:\\norb-user-tools").size()),
            L";C:\\norb-user-tools");
  // The first letter is left out because the folder is spelled both System32 and system32.
  EXPECT_NE(path->find(L"ystem32"), std::wstring::npos) << narrow(*path);
  const auto root = platform::env_var("SystemRoot");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(entry(entries, L"NORB_STORED"), widen(*root + "\\norb"));
  // CreateProcess wants the block sorted by name, ignoring case.
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    // A length of -1 tells the call to measure the NUL-terminated string itself. The comparison
    // has to be a strict "less than", as is_sorted requires.
    return CompareStringOrdinal(a.first.c_str(), -1, b.first.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  }));
}

// Falls back to the usual folder when SystemRoot is not set, so that callers always get a full
// path.
std::string system32() {
  return platform::env_var("SystemRoot").value_or("C:\\windows") + "\\system32";
}

TEST(WindowsProcess, StartsAProgramByItsFullPathWithOverridesAndCapturedOutput) {
  const TempDir dir;
  platform::SpawnOptions options;
  options.program = system32() + "\\cmd.exe";
  // The command prints the variable and then, through cd, the folder it runs in, so one output
  // file shows both the override and the working directory.
  options.args = {"/C", "echo %NORB_PROBE%& cd"};
  options.working_dir = dir.path();
  // Set in lower case but read above in upper case, which works because Windows ignores case in
  // variable names.
  options.env_overrides = {{"norb_probe", "over ridden"}};
  options.stdout_file = platform::OutputFile{dir / "out.txt", true};
  auto child = platform::spawn(options);
  ASSERT_TRUE(child) << child.error().message;
  // The program runs on its own once spawned, so its output is read only after it has ended. The
  // limit of 30 seconds keeps a stuck child from hanging the test.
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(child.value().native_handle()), 30000),
            WAIT_OBJECT_0);
  const std::string output = read_text(dir / "out.txt");
  EXPECT_NE(output.find("over ridden"), std::string::npos) << output;
  // The first two characters, the drive letter and its colon, are cut off, so only the rest of the
  // path has to match.
  EXPECT_NE(output.find(narrow(dir.path().wstring()).substr(2)), std::string::npos) << output;
}

TEST(WindowsProcess, RefusesAProgramThatIsNotThere) {
  platform::SpawnOptions options;
  options.program = system32() + "\\no-such-program.exe";
  EXPECT_FALSE(platform::spawn(options));
}

// Wine's ntdll exports wine_get_version and the one in Windows does not, so the presence of that
// function tells them apart.
bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// cmd.exe running ping: a parent with a child, both alive until stopped.
platform::ChildProcess start_tree() {
  platform::SpawnOptions options;
  options.program = system32() + "\\cmd.exe";
  // With about a second between pings, 60 of them keep the child alive for roughly a minute: long
  // enough for the tests, yet it ends by itself if nothing stops it.
  options.args = {"/C", "ping -n 60 127.0.0.1 > NUL"};
  auto child = platform::spawn(options);
  EXPECT_TRUE(child) << child.error().message;
  return std::move(child).value();
}

// A failed snapshot gives an empty list, so a caller that polls for a minimum size simply tries
// again.
std::vector<std::uint32_t> tree_of(std::uint32_t root) {
  auto snapshot = platform::process_snapshot();
  return snapshot ? platform::process_tree(snapshot.value(), root) : std::vector<std::uint32_t>{};
}

bool all_ended(const std::vector<std::uint32_t>& pids) {
  for (auto pid : pids) {
    // A process that can no longer be opened counts as ended. One that can be opened may also have
    // exited while a handle to it is still held, so the wait of zero decides: a process handle is
    // signalled on exit, and a timeout means it is still running.
    UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (process.valid() && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
      return false;
    }
  }
  return true;
}

TEST(WindowsProcessTree, SnapshotListsAChildUnderItsParent) {
  auto child = start_tree();
  const auto snapshot = platform::process_snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  // The test process spawned cmd.exe itself, so its own id is the parent to look under.
  const auto children = platform::child_processes(snapshot.value(), GetCurrentProcessId());
  EXPECT_NE(std::find(children.begin(), children.end(), child.pid()), children.end());
  TerminateProcess(reinterpret_cast<HANDLE>(child.native_handle()), 1);
}

// Both tree stops go through taskkill /T, which Wine's taskkill lacks.
TEST(WindowsProcessTree, TerminatesTheProcessAndItsDescendants) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's taskkill has no /T (tree) option";
  }
  auto child = start_tree();
  std::vector<std::uint32_t> tree;
  // The shell needs a moment to start ping, so the tree is polled until it holds at least two
  // processes. The ids are kept from before the stop, because afterwards the descendants could no
  // longer be found through the root.
  ASSERT_TRUE(eventually([&] {
    tree = tree_of(child.pid());
    return tree.size() >= 2;
  })) << "cmd.exe started ping";
  ASSERT_TRUE(platform::terminate_process_tree(child.pid()));
  EXPECT_TRUE(eventually([&] { return all_ended(tree); }));
}

TEST(WindowsPortHolder, StopsAProcessTreeWithTheSystemTools) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's taskkill has no /T (tree) option";
  }
  auto child = start_tree();
  std::vector<std::uint32_t> tree;
  ASSERT_TRUE(eventually([&] {
    tree = tree_of(child.pid());
    return tree.size() >= 2;
  }));
  // The call's outcome is not examined here; the test judges it by whether the processes recorded
  // above have ended.
  platform::kill_process_tree(child.pid());
  EXPECT_TRUE(eventually([&] { return all_ended(tree); }));
}

TEST(WindowsPortHolder, LooksUpTheListenerThroughNetstat) {
  // Spreads test runs over ports 20000 to 39999: process id 43212 gives 20000 + 3212 = 23212. The
  // highest result still fits in 16 bits.
  const auto port = static_cast<std::uint16_t>(20000 + GetCurrentProcessId() % 20000);
  EXPECT_TRUE(platform::loopback_port_free(port));
  const auto found = platform::find_loopback_listener(port);
  ASSERT_TRUE(found) << "netstat runs: " << found.error().message;
  // Nobody listens there. (Wine's netstat prints no owning process, so a
  // listener's pid cannot be checked here; the parser is tested on captured
  // Windows output.)
  EXPECT_FALSE(found.value().has_value());
}

TEST(WindowsSecretStore, CredentialManagerKeepsSetsAndRemovesByKey) {
  // The unique service name keeps the entries apart from real credentials and from other runs.
  auto store = platform::open_system_secret_store(unique_name("norb-test"));
  ASSERT_TRUE(store) << store.error().message;
  auto& backend = *store.value();
  // A key that was never set is a successful lookup with no value, not an error.
  EXPECT_EQ(backend.get("token").value(), std::nullopt);
  ASSERT_TRUE(backend.set("token", "first"));
  // Setting the same key again replaces the value, and the accented letter shows that text beyond
  // ASCII survives the round trip.
  ASSERT_TRUE(backend.set("token", "sécond"));
  ASSERT_TRUE(backend.set("other", "x"));
  EXPECT_EQ(backend.get("token").value(), std::optional<std::string>("sécond"));
  ASSERT_TRUE(backend.remove("token"));
  EXPECT_EQ(backend.get("token").value(), std::nullopt);
  // Removing one key must leave its neighbour in the same service untouched.
  EXPECT_EQ(backend.get("other").value(), std::optional<std::string>("x"));
  EXPECT_TRUE(backend.remove("token")) << "removing what is not there succeeds";
  EXPECT_TRUE(backend.remove("other"));
}

TEST(WindowsUrlScheme, RegistersTheProgramUnderTheCurrentUsersClasses) {
  const std::string scheme = unique_name("norbtest");
  const std::filesystem::path program = L"C:\\Program Files\\NORB\\norb.exe";
  ASSERT_TRUE(platform::register_url_scheme({scheme, "NORB", "com.norb.test", program}));
  const std::wstring key = L"Software\\Classes\\" + widen(scheme);
  // Windows takes a class key for a URL scheme when this value exists, whatever its text, so only
  // its presence is checked.
  EXPECT_TRUE(registry_text(HKEY_CURRENT_USER, key, L"URL Protocol").has_value());
  // The null name reads the key's default value, where the command is kept. Program and %1 are
  // quoted separately: the path contains a space, and the URL must arrive as one argument.
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, key + L"\\shell\\open\\command", nullptr),
            std::optional<std::wstring>(L"\"C:\\Program Files\\NORB\\norb.exe\" \"%1\""));
  // The scheme name is new in each run, so a key left behind would never be overwritten by a later
  // one.
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

TEST(WindowsCrashLogs, ReadsTheTailsFromTheRoamingAppDataFolder) {
  auto folder = platform::app_data_dir(identity::kIdentifier);
  ASSERT_TRUE(folder.has_value());
  const auto appdata = platform::env_var("APPDATA");
  ASSERT_TRUE(appdata.has_value());
  EXPECT_EQ(folder->parent_path(), std::filesystem::path(widen(*appdata)));
  // The two logs lie at different depths, one directly in the app data folder and the other under
  // data, and the command must find both.
  test::write_text(*folder / "sidecar-launch.log", "launch line\n");
  test::write_text(*folder / "data" / "server.log", "server line\n");
  CommandRegistry registry;
  register_system_commands(registry, system_command_deps_for_this_program([] { return Ok{}; }));
  const Command* command = registry.find("read_crash_logs");
  ASSERT_NE(command, nullptr);
  auto tails = command->handler(Json::object(), {"main"});
  std::filesystem::remove_all(*folder);
  ASSERT_TRUE(tails);
  EXPECT_EQ(tails.value()["launch_tail"], "launch line\n");
  EXPECT_EQ(tails.value()["server_tail"], "server line\n");
}

// Passes when the query returns without crashing; the answer is discarded because it depends on
// the machine.
TEST(WindowsGraphics, AsksTheSystemForItsAdapters) {
  // Wine lists its own adapter here; the decision rule is tested on its own.
  (void)platform::has_hardware_renderer();
}

// The single-instance pipe as a copy that is closing would leave it: connects
// and goes away without reading.
class ClosingPrimary {
 public:
  // The mutex and pipe names have to match those SingleInstance uses for the same identifier, or
  // the launch under test would never meet this object. Both are created before the thread starts,
  // so they exist once the constructor returns.
  explicit ClosingPrimary(const std::string& identifier) {
    const std::wstring name = widen(identifier);
    mutex_.reset(CreateMutexW(nullptr, FALSE, (L"Local\\" + name + L".single-instance").c_str()));
    pipe_.reset(CreateNamedPipeW(
        (L"\\\\.\\pipe\\" + name + L"." + user_sid() + L".single-instance").c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 64, 64 * 1024, 0, nullptr));
    // Waits until a client connects, then drops the mutex before the pipe. In that order the
    // client cannot see the pipe break while this object still holds the mutex, so it finds the
    // way clear to become the primary.
    thread_ = std::thread([this] {
      ConnectNamedPipe(pipe_.get(), nullptr);
      mutex_.reset();
      pipe_.reset();
    });
  }
  ClosingPrimary(const ClosingPrimary&) = delete;
  ClosingPrimary& operator=(const ClosingPrimary&) = delete;
  ClosingPrimary(ClosingPrimary&&) = delete;
  ClosingPrimary& operator=(ClosingPrimary&&) = delete;
  // The thread uses the handle members, so it must end before they are destroyed. It ends only
  // after a client has connected, which means an object nobody connects to would block here.
  ~ClosingPrimary() { thread_.join(); }

  // Gives the current user's SID in its text form, which is part of the pipe name.
  static std::wstring user_sid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    UniqueHandle owned(token);
    DWORD size = 0;
    // This call is expected to fail: without a buffer it only reports how many bytes the token's
    // user record needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    wchar_t* text = nullptr;
    // The SID is a pointer into the buffer, which therefore has to stay alive during the
    // conversion.
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
    std::wstring sid(text);
    // The text was allocated by the conversion call and must go back through LocalFree; the
    // wstring above already holds a copy.
    LocalFree(text);
    return sid;
  }

 private:
  UniqueHandle mutex_;
  UniqueHandle pipe_;
  std::thread thread_;
};

TEST(WindowsSingleInstance, HandsALaunchToTheRunningCopyWhichConfirmsIt) {
  const std::string identifier = unique_name("norb-test");
  auto primary = platform::SingleInstance::acquire(identifier, {{"first"}, "C:\\"});
  ASSERT_TRUE(primary) << primary.error().message;
  // The result is a variant: holding a SingleInstance means that this copy is the primary, holding
  // Forwarded that another copy took the launch.
  ASSERT_TRUE(std::holds_alternative<platform::SingleInstance>(primary.value()));
  auto& running = std::get<platform::SingleInstance>(primary.value());

  std::vector<platform::ForwardedLaunch> received;
  // The running copy has to answer while the second acquire is still under way, so it is served
  // from a thread of its own.
  std::thread reader([&] {
    const auto event = reinterpret_cast<HANDLE>(running.native_handle());
    if (WaitForSingleObject(event, 30000) == WAIT_OBJECT_0) {
      received = running.accept_pending();
    }
  });
  const platform::ForwardedLaunch second{{"norb://auth?code=1", "--flag"}, "C:\\work"};
  auto forwarded = platform::SingleInstance::acquire(identifier, second);
  // Joined before the assertions, because an early return with a joinable thread would end the
  // whole program, and because received may be read only once the thread has finished writing it.
  reader.join();
  ASSERT_TRUE(forwarded) << forwarded.error().message;
  EXPECT_TRUE(std::holds_alternative<platform::SingleInstance::Forwarded>(forwarded.value()));
  EXPECT_EQ(received, std::vector<platform::ForwardedLaunch>{second});
}

TEST(WindowsSingleInstance, ALaunchTheClosingCopyNeverReadMakesTheNewCopyThePrimary) {
  const std::string identifier = unique_name("norb-test");
  // The scope of the lambda ends the closing copy only after acquire has returned. By then its
  // thread has had the connection it waits for, so the join in the destructor can finish.
  auto acquired = [&] {
    const ClosingPrimary closing(identifier);
    return platform::SingleInstance::acquire(identifier, {{"norb://auth?code=2"}, "C:\\"});
  }();
  ASSERT_TRUE(acquired) << acquired.error().message;
  EXPECT_TRUE(std::holds_alternative<platform::SingleInstance>(acquired.value()))
      << "the launch was not taken, so this copy must run it";
}

}  // namespace
}  // namespace norb
