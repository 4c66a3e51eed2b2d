#include <windows.h>

#include "platform/orphan_guard.hpp"
#include "platform/windows/win_util.hpp"

namespace norb::platform {

struct OrphanGuard::State {
  // Only this process holds the job, so the system closes it when the process
  // ends however it ends, and every process in it goes too. Children of the
  // Engine join its job by themselves.
  win::UniqueHandle job;
};

Result<OrphanGuard> OrphanGuard::start() {
  win::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) {
    return Error{win::last_error_text()};
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                              sizeof limits) == FALSE) {
    return Error{win::last_error_text()};
  }
  auto state = std::make_unique<State>();
  state->job = std::move(job);
  return OrphanGuard(std::move(state));
}

OrphanGuard::OrphanGuard(std::unique_ptr<State> state) : state_(std::move(state)) {}
OrphanGuard::OrphanGuard(OrphanGuard&&) noexcept = default;
OrphanGuard& OrphanGuard::operator=(OrphanGuard&&) noexcept = default;
OrphanGuard::~OrphanGuard() = default;

Status OrphanGuard::watch(const ChildProcess& child) {
  if (!state_ || child.native_handle() == 0) {
    return Error{"no job to watch the Engine"};
  }
  if (AssignProcessToJobObject(state_->job.get(),
                               reinterpret_cast<HANDLE>(child.native_handle())) == FALSE) {
    return Error{win::last_error_text()};
  }
  return Ok{};
}

// A stopped tree has left the job already; closing the job ends nothing else.
void OrphanGuard::forget() {}

}  // namespace norb::platform
