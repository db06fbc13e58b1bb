/*
 * Describes the stack's named objects as private to the effective user, and confirms that
 * description only once the runtime root has been accepted. A failure first sets the thread's last
 * error and then calls ShowLastErrorBox, which reads that error back, so the two must stay in this
 * order. The privilege routines and the fault filter keep no state and give fixed answers.
 */
#include "io/common/security.h"

#include <unistd.h>

#include <string>

#include "io/common/trace.h"
#include "platform/win/last_error.h"
#include "platform/win/root.h"

namespace io {

int MakeSharedObjectSecurity(SecurityAttributes* attributes, SecurityDescriptor* descriptor) {
  if (!attributes || !descriptor) {
    win::SetLastError(win::kErrorInvalidParameter);
    ShowLastErrorBox("InitializeSecurityDescriptor() failure");
    return 0;
  }
  *descriptor = SecurityDescriptor{static_cast<uint32_t>(::geteuid()), 0600, 0700};
  *attributes = SecurityAttributes{sizeof(SecurityAttributes), descriptor, 1};
  // The objects live in the root's run folder: a root that others could
  // change would make them open to others.
  if (win::EnsureRuntimeRoot() != win::Status::Ok) {
    // Both structures are already filled at this point, so the return value alone tells the caller
    // not to use them.
    win::SetLastError(win::kErrorAccessDenied);
    ShowLastErrorBox("SetSecurityDescriptorDacl() failure");
    return 0;
  }
  return 1;
}

void ShowLastErrorBox(std::string_view caption) {
  const uint32_t error = win::GetLastError();
  DebugTrace("%.*s: error==%d \n message==%.*s\n", static_cast<int>(caption.size()), caption.data(),
             static_cast<int>(error), static_cast<int>(win::ErrorText(error).size()), win::ErrorText(error).data());
}

int EnablePrivilege(std::string_view, PrivilegeState* previous) {
  if (previous) *previous = PrivilegeState{};
  win::SetLastError(win::kErrorPrivilegeNotHeld);
  return 0;
}

int RestorePrivileges(const PrivilegeState&) { return 1; }

void* OpenOwnProcessToken() { return nullptr; }

int IsHandledFault(uint32_t code) { return code == kFaultAccessViolation || code == kFaultInvalidHandle; }

}  // namespace io
