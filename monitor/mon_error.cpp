// MonDoError: a client's error, shown modally or modelessly, replaced by a
// different one, or closed.
#include "monitor/mon_error.h"

#include <new>
#include <utility>

#include "monitor/cap_models.h"
#include "monitor/mon_clients.h"
#include "monitor/mon_dlg_util.h"
#include "monitor/mon_error_dialog.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

using namespace ui;

namespace {

constexpr WORD kErrorTemplate = 117;

struct Button {
  uint32_t text;
  int id;
};
// The button sets, left to right; each ends at a zero id.
constexpr Button kSets[7][4] = {
    {{1798, IDOK}, {0, 0}},
    {{1809, IDCANCEL}, {0, 0}},
    {{1798, IDOK}, {1809, IDCANCEL}, {0, 0}},
    {{1798, IDOK}, {1812, kErrorHelpButton}, {0, 0}},
    {{1809, IDCANCEL}, {1812, kErrorHelpButton}, {0, 0}},
    {{1798, IDOK}, {1809, IDCANCEL}, {1812, kErrorHelpButton}, {0, 0}},
    {{1813, IDRETRY}, {1809, IDCANCEL}, {1812, kErrorHelpButton}, {0, 0}},
};

void DestroyIfWindow(HWND w) {
  if (w && IsWindow(w)) DestroyWindow(w);
}

}  // namespace

// The client's error state is read and changed with the list held; windows
// are made, run and destroyed without it.
int32_t Monitor::MonDoError(MonitorClient c, uint32_t code, uint16_t line, int16_t printer_index, HWND w,
                            const char16_t* source_file, uint16_t) {
  if (!mon::IsLiveClient(c)) return 0;
  const uint32_t error = code & 0x3FFFFFFF;
  if (error == 0) {
    HWND old = nullptr;
    mon::WithLiveClient(c, [&](MonitorClientRecord& r) {
      if (r.error_on_screen) old = std::exchange(r.modeless_error, nullptr);
      r.error_on_screen = 0;
    });
    DestroyIfWindow(old);
    return 1;
  }
  const uint32_t mode = code & (kErrorModal | kErrorModeless);
  if (mode == 0 || mode == (kErrorModal | kErrorModeless)) return kErrorShown;
  // The index names a model string; one outside the table (254: a printer
  // of no known model) still shows its error, without a model.
  if (printer_index < -1 || printer_index >= kModelCount) printer_index = -1;
  const uint32_t set = (code >> 24) & 0xF;
  if (set > 6) return 0;

  mon::ErrorSetup setup;
  setup.client = c;
  setup.info.printer_index = printer_index;
  setup.info.error_code = error;
  setup.info.line = line;
  if (source_file) {
    size_t i = 0;
    for (; source_file[i] && i + 1 < std::size(setup.info.source_file); ++i) setup.info.source_file[i] = source_file[i];
    setup.info.source_file[i] = 0;
  }
  for (const Button& b : kSets[set]) {
    if (!b.id) break;
    setup.buttons.push_back({b.text, b.id});
  }
  HWND client_window = nullptr;
  mon::WithLiveClient(c, [&](MonitorClientRecord& r) { client_window = r.window; });

  bool shown = false;
  HWND old = nullptr;
  if (mode == kErrorModeless) {
    HWND owner = IsWindow(w) ? w : IsWindow(client_window) ? client_window : nullptr;
    setup.info.notify = owner;
    setup.modal = false;
    mon::WithLiveClient(c, [&](MonitorClientRecord& r) {
      shown = r.error_on_screen == error && r.modeless_error && IsWindow(r.modeless_error);
      if (shown) return;
      old = std::exchange(r.modeless_error, nullptr);
      r.error_on_screen = 0;
    });
    if (shown) return kErrorShown;
    DestroyIfWindow(old);
    mon::DialogTemplateRes t(kErrorTemplate);
    if (!t.bytes()) return 0;
    HWND dlg = CreateDialogIndirectParamW(GetResModule(), t.bytes(), owner, mon::ErrorDlgProc,
                                          reinterpret_cast<LPARAM>(&setup));
    if (!dlg) return 0;
    if (!mon::WithLiveClient(c, [&](MonitorClientRecord& r) {
          r.modeless_error = dlg;
          r.error_on_screen = error;
        })) {
      DestroyWindow(dlg);  // the client went while the dialog was made
      return 0;
    }
    if (IsWindow(w)) SendMessageW(w, kErrorShownMsg, reinterpret_cast<WPARAM>(dlg), 0);
    return kErrorShown;
  }

  mon::DialogTemplateRes t(kErrorTemplate);
  mon::WithLiveClient(c, [&](MonitorClientRecord& r) {
    shown = r.error_on_screen == error;
    if (shown) return;
    if (r.error_on_screen) old = std::exchange(r.modeless_error, nullptr);
    r.error_on_screen = t.bytes() ? error : 0;
  });
  if (shown) return kErrorShown;
  DestroyIfWindow(old);
  if (!t.bytes()) return 0;
  setup.modal = true;
  HWND owner = IsWindow(client_window) ? client_window : IsWindow(w) ? w : nullptr;
  setup.info.notify = owner;
  const INT_PTR r = DialogBoxIndirectParamW(GetResModule(), t.bytes(), owner, mon::ErrorDlgProc,
                                            reinterpret_cast<LPARAM>(&setup));
  // Still this error's: no error is on screen any more.
  mon::WithLiveClient(c, [&](MonitorClientRecord& rec) {
    if (rec.error_on_screen == error && !rec.modeless_error) rec.error_on_screen = 0;
  });
  return r == -1 ? kErrorDialogFailed : static_cast<int32_t>(r);
}
