#pragma once
#include "platform/win/export.h"

namespace win {

// The calling thread's window-message queue, as far as code that waits needs
// it: takes the thread's next pending message (for any of its windows),
// translates and dispatches it to its window procedure, and answers true; false
// when nothing is pending. With `remove` false the message stays queued.
//
// The window layer owns the queues and installs its reader here when it is
// loaded; until then no thread has window messages and nothing is dispatched.
WIN_API bool DispatchPendingMessage(bool remove);

using MessageDispatcher = bool (*)(bool remove);
// The window layer's reader: set as it is loaded, cleared (null) as it is
// unloaded.
WIN_API void SetWindowLayerDispatcher(MessageDispatcher dispatcher);
// A reader that takes precedence over the window layer's (a test); null
// removes it.
WIN_API void SetMessageDispatcher(MessageDispatcher dispatcher);

}  // namespace win
