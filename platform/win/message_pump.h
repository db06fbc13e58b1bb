#pragma once
#include "platform/win/export.h"

namespace win {

// The calling thread's window-message queue, as far as code that waits needs
// it: takes the thread's next pending message (for any of its windows),
// translates and dispatches it to its window procedure, and answers true; false
// when nothing is pending. With `remove` false the message stays queued.
//
// The window layer owns the queues and installs its reader here once, when it
// is loaded; until then no thread has window messages and nothing is
// dispatched.
WIN_API bool DispatchPendingMessage(bool remove);

using MessageDispatcher = bool (*)(bool remove);
// Null restores the default (nothing pending).
WIN_API void SetMessageDispatcher(MessageDispatcher dispatcher);

}  // namespace win
