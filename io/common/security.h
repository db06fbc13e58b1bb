#pragma once
// The security attributes of the port stack's named objects, the privilege
// routines and the fault filter.
#include <cstdint>
#include <string_view>

#include "platform/win/clock.h"

namespace io {

// Waits that the port stack's design leaves without a limit end at the
// platform's one ceiling (win::kWaitCeilingMs) and fail their call.
inline constexpr uint32_t kNoTimeLimit = win::kInfinite;

// Who may use a named object: the objects of the stack are private to the
// user that runs it (files 0600 in folders 0700 below the runtime root).
struct SecurityDescriptor {
  uint32_t owner_uid = 0;
  uint32_t file_mode = 0;
  uint32_t folder_mode = 0;
};

struct SecurityAttributes {
  uint32_t length = 0;  // sizeof(SecurityAttributes)
  SecurityDescriptor* descriptor = nullptr;
  int32_t inherit_handles = 0;
};

// Fills the attributes of every named object of the stack. 1, or 0 (after
// ShowLastErrorBox) when the objects cannot be made private: a missing
// argument, or a runtime root that is refused. The caller then treats the
// object as not made.
int MakeSharedObjectSecurity(SecurityAttributes* attributes, SecurityDescriptor* descriptor);

// Reports the thread's last error with the caption. A service has nobody
// to answer a box, so this writes a trace line (to the log file when one
// is named, else standard error) whatever the trace flags.
void ShowLastErrorBox(std::string_view caption);

// The privilege routines. Nothing here raises a privilege: EnablePrivilege
// answers 0 (last error kErrorPrivilegeNotHeld), there is no token to open
// and nothing to put back.
struct PrivilegeState {
  uint8_t bytes[16] = {};
};
int EnablePrivilege(std::string_view name, PrivilegeState* previous);
int RestorePrivileges(const PrivilegeState& previous);
void* OpenOwnProcessToken();

// Faults that the stack's guarded routines handle: an access to memory
// that is not there (a table page not committed) and an invalid handle.
inline constexpr uint32_t kFaultAccessViolation = 0xC0000005;
inline constexpr uint32_t kFaultInvalidHandle = 0xC0000008;
int IsHandledFault(uint32_t code);

}  // namespace io
