/*
 * Lets one copy of the program per session act as the primary and receive the launches of later
 * copies. acquire tries to create a named mutex: whoever creates it also opens a named pipe and
 * listens, while the others send their launch through that pipe with forward. The primary waits on
 * native_handle and then calls accept_pending, which reads each launch, answers it and listens
 * again. Both sides check that the process at the other end runs as the same user before launch
 * data passes. Pipe operations are overlapped and go through finish, which bounds the wait.
 */
#include <windows.h>

#include <sddl.h>

#include "platform/single_instance.hpp"
#include "platform/windows/win_util.hpp"

namespace norb::platform {

using win::UniqueHandle;

// Members are destroyed in reverse order, so the pipe closes before the mutex. The next copy to
// create the mutex therefore does not meet this copy's pipe under the same name.
struct SingleInstance::State {
  UniqueHandle mutex;  // names the primary; released by the system if we crash
  UniqueHandle pipe;   // overlapped, message mode: a launch in, the answer out
  UniqueHandle connected;
  // The system writes here while a connect is pending, so its address must not change. That is why
  // State cannot be moved and SingleInstance holds it by pointer.
  OVERLAPPED overlapped{};

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  State(State&&) = delete;
  State& operator=(State&&) = delete;
  ~State() {
    if (pipe.valid()) {
      // Cancelling is only a request. The blocking GetOverlappedResult waits until the system has
      // let go of overlapped, before its memory is freed.
      CancelIoEx(pipe.get(), &overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(pipe.get(), &overlapped, &ignored, TRUE);
    }
  }

  // Waits (without blocking) for the next copy to connect.
  void listen_for_next() {
    // The event is manual-reset, so it stays signalled from the last connection until cleared
    // here.
    ResetEvent(connected.get());
    overlapped = OVERLAPPED{};
    overlapped.hEvent = connected.get();
    if (ConnectNamedPipe(pipe.get(), &overlapped)) {
      SetEvent(connected.get());
      return;
    }
    // A copy connected before ConnectNamedPipe was called. No operation is pending then and
    // nothing else would signal the event, so it is set by hand; the zeroed overlapped reads as a
    // completed success in accept_pending.
    if (GetLastError() == ERROR_PIPE_CONNECTED) {
      SetEvent(connected.get());
    }
  }
};

namespace {

constexpr std::size_t kMaxMessage = 1U << 20U;
// Applies to each pipe operation separately, so a whole exchange can take several times as long.
constexpr DWORD kIoTimeoutMs = 2000;

Result<std::wstring> current_user_sid() {
  HANDLE token_raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token_raw)) {
    return Error{win::last_error_text()};
  }
  UniqueHandle token(token_raw);
  DWORD size = 0;
  // The first call is meant to fail: it only reports the buffer size, since a SID varies in
  // length.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return Error{win::last_error_text()};
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return Error{win::last_error_text()};
  }
  // Copied first, because the system's string has to be released with LocalFree.
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// Security attributes granting access to `sid` alone.
class PrivateSecurity {
 public:
  explicit PrivateSecurity(const std::wstring& sid) {
    // "D:P" starts a protected access list that takes no inherited entries, and "(A;;GA;;;<sid>)"
    // is its single entry, allowing full access to that SID.
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                         &descriptor_, nullptr);
    attributes_.nLength = sizeof attributes_;
    // Stays null if the conversion failed, and a null descriptor means default security. Callers
    // must check valid() before using get().
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;
  PrivateSecurity(PrivateSecurity&&) = delete;
  PrivateSecurity& operator=(PrivateSecurity&&) = delete;
  ~PrivateSecurity() { LocalFree(descriptor_); }

  [[nodiscard]] bool valid() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* get() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// The primary's answer once it has read a launch.
constexpr char kTaken = 'T';

// Waits for an overlapped operation on `handle` begun with `started`.
// nullopt when it did not finish within `timeout_ms` (it is then cancelled).
std::optional<DWORD> finish(HANDLE handle, OVERLAPPED& overlapped, BOOL started, DWORD* count,
                            DWORD timeout_ms) {
  if (!started) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      return error;
    }
    if (WaitForSingleObject(overlapped.hEvent, timeout_ms) != WAIT_OBJECT_0) {
      // The OVERLAPPED and the data buffer belong to the caller's stack, so this may not return
      // until the cancelled operation has really ended.
      CancelIoEx(handle, &overlapped);
      GetOverlappedResult(handle, &overlapped, count, TRUE);
      return std::nullopt;
    }
  }
  return GetOverlappedResult(handle, &overlapped, count, FALSE) ? ERROR_SUCCESS : GetLastError();
}

// Hands the launch to the primary as one message and waits for its answer.
// False when its pipe is not there (yet) or it went away without reading the
// launch (a copy on its way out): the caller tries again and may become the
// primary itself. A primary that hangs still finds the launch in its pipe.
Result<bool> forward(const std::wstring& pipe_name, const ForwardedLaunch& self) {
  // SECURITY_IDENTIFICATION lets the server learn who we are but not act as us; it applies from
  // the moment of opening, before the owner check below.
  UniqueHandle pipe(
      CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (!pipe.valid()) {
    const DWORD error = GetLastError();
    // The pipe has a single instance, so another copy is talking to the primary. Wait for a turn,
    // then let acquire start over from the mutex.
    if (error == ERROR_PIPE_BUSY) {
      WaitNamedPipeW(pipe_name.c_str(), kIoTimeoutMs);
      return false;
    }
    if (error == ERROR_FILE_NOT_FOUND) {
      return false;
    }
    return Error{win::error_text(error)};
  }
  // The server must be this user's: our arguments may carry sign-in codes.
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe.get(), &server) || !win::same_user_as_current(server)) {
    return Error{"the running copy belongs to another user"};
  }
  // A client handle starts in byte mode whatever the pipe's type, so message reads have to be
  // switched on.
  DWORD mode = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const std::string message = encode_launch(self);
  OVERLAPPED writing{};
  writing.hEvent = event.get();
  DWORD count = 0;
  const auto written = finish(
      pipe.get(), writing,
      WriteFile(pipe.get(), message.data(), static_cast<DWORD>(message.size()), nullptr, &writing),
      &count, kIoTimeoutMs);
  if (!written) {
    return true;  // queued in the pipe; the primary reads it when it can
  }
  if (*written != ERROR_SUCCESS) {
    // Both errors mean the primary closed its end, so this is a retry rather than a failure.
    return *written == ERROR_NO_DATA || *written == ERROR_BROKEN_PIPE
               ? Result<bool>(false)
               : Result<bool>(Error{win::error_text(*written)});
  }
  char reply = 0;
  OVERLAPPED reading{};
  reading.hEvent = event.get();
  ResetEvent(event.get());
  const auto answered =
      finish(pipe.get(), reading, ReadFile(pipe.get(), &reply, 1, nullptr, &reading), &count,
             kIoTimeoutMs);
  // The launch has been written by now, so a slow answer counts as forwarded; sending it again
  // could open it twice.
  if (!answered) {
    return true;
  }
  return *answered == ERROR_SUCCESS && count == 1 && reply == kTaken;
}

// Reads one launch message, answers that it was taken, and waits (briefly) for
// the sender to hang up, since disconnecting first would discard the answer.
std::optional<ForwardedLaunch> read_launch(HANDLE pipe) {
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::string bytes;
  char buffer[4096];
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    ResetEvent(event.get());
    DWORD count = 0;
    const auto read =
        finish(pipe, overlapped, ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped),
               &count, kIoTimeoutMs);
    if (!read || (*read != ERROR_SUCCESS && *read != ERROR_MORE_DATA)) {
      return std::nullopt;
    }
    bytes.append(buffer, count);
    if (bytes.size() > kMaxMessage) {
      return std::nullopt;
    }
    if (*read == ERROR_SUCCESS) {
      break;
    }
  }
  auto launch = decode_launch(bytes);
  if (!launch) {
    return std::nullopt;
  }
  OVERLAPPED answering{};
  answering.hEvent = event.get();
  ResetEvent(event.get());
  DWORD count = 0;
  const auto answered = finish(pipe, answering, WriteFile(pipe, &kTaken, 1, nullptr, &answering),
                               &count, kIoTimeoutMs);
  // The read expects no data: it ends when the sender closes its handle or the timeout passes, and
  // its result is ignored.
  if (answered && *answered == ERROR_SUCCESS) {
    OVERLAPPED closing{};
    closing.hEvent = event.get();
    ResetEvent(event.get());
    finish(pipe, closing, ReadFile(pipe, buffer, sizeof buffer, nullptr, &closing), &count,
           kIoTimeoutMs);
  }
  return launch;
}

}  // namespace

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is a complete type, as unique_ptr needs in order to delete it.
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

Result<SingleInstance::Outcome> SingleInstance::acquire(
    std::string_view identifier, const ForwardedLaunch& self,
    std::optional<std::filesystem::path> /*rendezvous_dir*/) {
  auto sid = current_user_sid();
  if (!sid) {
    return sid.error();
  }
  const std::wstring name = win::widen(identifier);
  // "Local\" names belong to one session, while pipe names are shared by the whole machine, hence
  // the SID in the pipe's name.
  const std::wstring mutex_name = L"Local\\" + name + L".single-instance";
  const std::wstring pipe_name = L"\\\\.\\pipe\\" + name + L"." + sid.value() + L".single-instance";
  PrivateSecurity security(sid.value());
  if (!security.valid()) {
    return Error{win::last_error_text()};
  }

  // The pauses between 100 attempts of 50 ms add up to about 5 seconds, besides any waiting inside
  // forward.
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueHandle mutex(CreateMutexW(security.get(), FALSE, mutex_name.c_str()));
    // Read at once: CreateMutexW also succeeds for an existing name, and only the last error tells
    // the two cases apart.
    const DWORD mutex_error = GetLastError();
    if (!mutex.valid()) {
      return Error{win::error_text(mutex_error)};
    }
    // Creating the name is what makes a primary. The mutex is never locked, just held open.
    if (mutex_error != ERROR_ALREADY_EXISTS) {
      auto state = std::make_unique<State>();
      state->mutex = std::move(mutex);
      // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if the name is already in use, instead
      // of joining someone else's pipe. One instance means one sender at a time.
      state->pipe.reset(CreateNamedPipeW(
          pipe_name.c_str(),
          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64,
          64 * 1024, 0, security.get()));
      if (!state->pipe.valid()) {
        return Error{win::last_error_text()};
      }
      state->connected.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      if (!state->connected.valid()) {
        return Error{win::last_error_text()};
      }
      state->listen_for_next();
      return Outcome(SingleInstance(std::move(state)));
    }
    // Our handle would keep the name alive after the primary exits, and then no later attempt
    // could become the primary.
    mutex.reset();
    auto forwarded = forward(pipe_name, self);
    if (!forwarded) {
      return forwarded.error();
    }
    if (forwarded.value()) {
      return Outcome(Forwarded{});
    }
    Sleep(50);
  }
  return Error{"the running copy does not answer"};
}

// Signalled when a copy has connected, and stays so until accept_pending runs. The handle remains
// owned by this object and must not be closed by the caller.
std::intptr_t SingleInstance::native_handle() const {
  return reinterpret_cast<std::intptr_t>(state_->connected.get());
}

// Does not wait for a connection, but reading from a connected sender can block for the I/O
// timeout.
std::vector<ForwardedLaunch> SingleInstance::accept_pending() {
  std::vector<ForwardedLaunch> launches;
  while (WaitForSingleObject(state_->connected.get(), 0) == WAIT_OBJECT_0) {
    DWORD ignored = 0;
    if (GetOverlappedResult(state_->pipe.get(), &state_->overlapped, &ignored, FALSE)) {
      ULONG client = 0;
      if (GetNamedPipeClientProcessId(state_->pipe.get(), &client) &&
          win::same_user_as_current(client)) {
        if (auto launch = read_launch(state_->pipe.get())) {
          launches.push_back(std::move(*launch));
        }
      }
    }
    // Needed after refused or failed senders too: the single instance cannot accept another
    // connection until it is disconnected.
    DisconnectNamedPipe(state_->pipe.get());
    state_->listen_for_next();
  }
  return launches;
}

}  // namespace norb::platform
