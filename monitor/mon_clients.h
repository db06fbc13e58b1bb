#pragma once
// The process's list of monitor clients, as the dialogs look it up. The
// list is guarded; nothing runs a window procedure while it is held.
#include <functional>

#include "monitor/mon_client.h"

namespace mon {

// Runs `f` on the client's record with the list held, so that threads that
// share a client see its error state whole; false (f not run) when the
// client is not in the list. `f` must not run a window procedure.
bool WithLiveClient(MonitorClient client, const std::function<void(MonitorClientRecord&)>& f);
// True while the client is in the list (taken and not yet freed).
bool IsLiveClient(MonitorClient client);
// The information dialog object whose dialog window this is, or null.
InfoDlgProc* InfoDlgOfWindow(ui::HWND dlg);
// The client's information dialog object; null for a client not in the list.
InfoDlgProc* AttachedInfoDlg(MonitorClient client);
// Attaches an object (null detaches) and answers the one it replaces. False
// when the client is not in the list; nothing is attached then.
bool AttachInfoDlg(MonitorClient client, InfoDlgProc* dlg, InfoDlgProc** previous);

}  // namespace mon
