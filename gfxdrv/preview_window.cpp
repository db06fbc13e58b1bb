// The print preview's window: its thread, the table of open previews and
// the job thread's side. The dialog's messages are in preview_dialog.cpp.
#include "gfxdrv/preview_window.h"

#include <chrono>

#include "engine/dev_cont.h"
#include "gfxdrv/dialog_text.h"
#include "gfxdrv/job_summary.h"
#include "monitor/monitor.h"
#include "monitor/tlx_error.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/named_mutex.h"

using namespace ui;

namespace {

constexpr int32_t kPreviewFailed = -16;
// How long the end of a preview waits for its dialog thread.
constexpr uint32_t kThreadEndMs = 10000;
constexpr UINT kCloseQuietly = WM_APP + 1;

// Links a dialog handle to its window object, since PreviewDlgProc is a plain function; a null
// dialog marks a free slot.
struct Slot {
  HWND dialog = nullptr;
  PreviewWindow* window = nullptr;
};
std::mutex g_table_lock;  // guards the slots within the process
Slot g_slots[kPreviewSlots];

// Takes the first free slot; false when all are in use.
bool TakeSlot(HWND dlg, PreviewWindow* window) {
  // A timeout is reported like a full table, so the caller gives up in both cases.
  win::NamedMutex named(u"CVK4PPDlgProc");
  if (named.Acquire(kPreviewReadyMs) == win::Status::Timeout) return false;
  bool taken = false;
  {
    std::lock_guard hold(g_table_lock);
    for (Slot& s : g_slots)
      if (!s.dialog) {
        s = {dlg, window};
        taken = true;
        break;
      }
  }
  named.Release();
  return taken;
}

// Null for messages that arrive before WM_INITDIALOG has taken a slot or after the slot was freed.
// The table lock is released before the caller handles the message.
PreviewWindow* WindowOf(HWND dlg) {
  std::lock_guard hold(g_table_lock);
  for (const Slot& s : g_slots)
    if (s.dialog == dlg) return s.window;
  return nullptr;
}

// Matches by either key; a null key matches nothing, so free slots are not hit by accident.
void FreeSlotOf(HWND dlg, PreviewWindow* window) {
  std::lock_guard hold(g_table_lock);
  for (Slot& s : g_slots)
    if ((dlg && s.dialog == dlg) || (window && s.window == window)) s = {};
}

void Log(int line) { TlxLogInternalError(kPreviewFailed, u"gfxdrv/preview_window.cpp", static_cast<uint16_t>(line)); }

// A short pause of the polling loops below; their bounds run on the
// platform clock.
void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

}  // namespace

INT_PTR PreviewDlgProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    auto* window = reinterpret_cast<PreviewWindow*>(lparam);
    if (!window || !TakeSlot(dlg, window)) {
      // A sixth preview at once: it gives up, and its job prints.
      PostQuitMessage(0);
      return 0;
    }
  }
  PreviewWindow* window = WindowOf(dlg);
  if (!window) return 0;
  const INT_PTR answer = window->OnMessage(dlg, msg, wparam, lparam);
  // Freed only after OnMessage, so that the window still sees its own WM_DESTROY; later messages
  // find no slot.
  if (msg == WM_DESTROY) FreeSlotOf(dlg, nullptr);
  return answer;
}

PreviewWindow::PreviewWindow(DeviceContext* dc, int32_t* status) : dc_(dc) {
  // Shared with the thread, which gets its own reference: the flag stays valid for a detached
  // thread after this object is gone.
  threadEnded_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread(&PreviewWindow::ThreadMain, this, threadEnded_);
  win::Deadline ready_by(kPreviewReadyMs);
  // Leaves early if the thread ends without a dialog, for instance when the template cannot be
  // loaded; status is then 0.
  while (!ready_.load() && !threadEnded_->load() && !ready_by.Passed()) {
    PumpMessages();
    Nap();
  }
  if (status) *status = ready_.load() ? 1 : 0;
  if (!ready_.load()) Log(__LINE__);
}

// The dialog is created here because a window's messages go to the thread that created it.
void PreviewWindow::ThreadMain(std::shared_ptr<std::atomic<bool>> ended) {
  HWND dlg = nullptr;
  if (CSResource res = Monitor::MonLoadTemplate(MAKEINTRESOURCEW(4900))) {
    if (const auto* tmpl = static_cast<const DLGTEMPLATE*>(CSLockResource(res)))
      dlg = CreateDialogIndirectParamW(Monitor::GetResModule(), tmpl, nullptr, PreviewDlgProc,
                                       reinterpret_cast<LPARAM>(this));
    CSFreeResource(res);
  }
  if (dlg) {
    MSG m;
    // Stops on WM_QUIT (0) and on an error (-1).
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      if (IsWindow(dlg) && IsDialogMessageW(dlg, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    // Must run on this thread, as only the creating thread may destroy a window; the resulting
    // WM_DESTROY frees the slot.
    if (IsWindow(dlg)) DestroyWindow(dlg);
  }
  ended->store(true);
}

PreviewWindow::~PreviewWindow() {
  // Posted, not sent, so this thread goes straight on to the bounded wait below.
  if (HWND dlg = dialog_.load(); dlg && IsWindow(dlg)) PostMessageW(dlg, kCloseQuietly, 0, 0);
  win::Deadline ended_by(kThreadEndMs);
  while (!threadEnded_->load() && !ended_by.Passed()) {
    // Pumping also delivers messages sent to this thread, on which the dialog thread might
    // otherwise stay blocked.
    PumpMessages();
    Nap();
  }
  if (threadEnded_->load()) {
    thread_.join();
  } else {
    // The thread is never killed: it loses its way to this object and ends
    // on its own when its dialog does.
    Log(__LINE__);
    FreeSlotOf(nullptr, this);
    // A std::thread that is still joinable when destroyed terminates the process, so it is either
    // joined or detached.
    thread_.detach();
  }
}

int32_t PreviewWindow::SetPages(DeviceContext*, uint16_t page_count, uint16_t pages_per_sheet) {
  // The pages can be set only once per window; the image pointers given out by GetImage then stay
  // valid as long as the window does.
  if (page_count == 0 || pages_per_sheet == 0 || !images_.empty()) return -3;
  images_.reserve(page_count);
  for (uint16_t i = 0; i < page_count; ++i) images_.push_back(std::make_unique<ReducedPageImage>(this));
  pagesPerSheet_ = pages_per_sheet;
  pageCount_.store(page_count);
  // Rounds up: 7 pages at 2 per sheet make 4 sheets. Stored after images_ and pagesPerSheet_,
  // because SheetReady checks this count before it uses them.
  sheetCount_.store(static_cast<uint16_t>((page_count + pages_per_sheet - 1) / pages_per_sheet));
  if (HWND dlg = dialog_.load()) SendMessageW(dlg, kPreviewNewDocument, 0, 0);
  return 0;
}

void PreviewWindow::SetPaperExtent(uint32_t width, uint32_t height) {
  extentWidth_ = width, extentHeight_ = height;
  // The sheet image: the largest of the extent's proportions that the
  // preview area holds, less a margin.
  HWND area = dialog_.load() ? GetDlgItem(dialog_.load(), 47) : nullptr;
  RECT r{0, 0, 0, 0};
  if (area) GetClientRect(area, &r);
  const int64_t aw = r.right - r.left - 8, ah = r.bottom - r.top - 8;
  // With no dialog or no extent the size becomes 0 x 0.
  if (aw <= 0 || ah <= 0 || width == 0 || height == 0) {
    imageWidth_ = 0, imageHeight_ = 0;
    return;
  }
  // Tries the full width first: an area of 400 x 300 and an extent of 2100 x 2970 give a height of
  // 565, too tall, so the height becomes 300 and the width 212.
  int64_t w = aw, h = aw * height / width;
  if (h > ah) h = ah, w = ah * width / height;
  imageWidth_ = static_cast<uint16_t>(w), imageHeight_ = static_cast<uint16_t>(h);
}

void PreviewWindow::GetImageSize(uint16_t* width, uint16_t* height) const {
  if (width) *width = imageWidth_.load();
  if (height) *height = imageHeight_.load();
}

ReducedPageImage* PreviewWindow::GetImage(uint16_t index) {
  return index < images_.size() ? images_[index].get() : nullptr;
}

void PreviewWindow::PageDone(uint16_t index) {
  if (HWND dlg = dialog_.load()) SendMessageW(dlg, kPreviewPageDone, index, 0);
}

void PreviewWindow::BandProgress(uint16_t done, uint16_t count) {
  // SendMessageW returns only when the dialog thread has handled the message, so callers must not
  // hold a lock that this thread may want.
  if (HWND dlg = dialog_.load()) SendMessageW(dlg, kPreviewBandDone, done, count);
}

void PreviewWindow::PumpMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The quit message belongs to the thread's own loop, so it is put back. Returning at once
      // keeps this loop from fetching it again endlessly.
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

bool PreviewWindow::SheetReady(int sheet) const {
  if (sheet < 0 || sheet >= sheetCount_.load()) return false;
  // The sheet's first page decides: at 4 pages per sheet, sheet 2 (counted from 0) is judged by
  // image 8.
  const size_t first = size_t(sheet) * pagesPerSheet_.load();
  if (first >= images_.size()) return false;
  const PreviewImageState s = images_[first]->State();
  return s == PreviewImageState::Blank || s == PreviewImageState::InMemory || s == PreviewImageState::InFile;
}

int32_t PreviewWindow::NextWantedSheet(uint16_t* page) {
  int wanted = wantedSheet_.load();
  if (wanted < 0 || wanted >= sheetCount_.load()) return 0;
  if (SheetReady(wanted)) {
    // Clears the request only if it is still the one just checked; a plain store could wipe out a
    // newer one set meanwhile.
    wantedSheet_.compare_exchange_strong(wanted, -1);
    return 0;
  }
  // Page numbers count from 1: sheet 2 at 4 pages per sheet starts with page 9. The request stays
  // set, so the next call reports it again until the sheet is ready.
  const uint16_t first = static_cast<uint16_t>(wanted * pagesPerSheet_ + 1);
  if (page) *page = first;
  SetStatus(gfx_dialogs::Fill(gfx_dialogs::Respack(3819), {gfx_dialogs::Number(first)}));
  return 1;
}

int32_t PreviewWindow::WaitResult() {
  // The deadline is copied once under its mutex; if none was set, the ceiling counts from this
  // call.
  const win::Deadline answered_by = [&] {
    std::lock_guard<std::mutex> lock(answerMutex_);
    return answeredBy_.value_or(win::Deadline(kUserWaitCeilingMs));
  }();
  // Waits for the dialog thread to end, not merely for result_ to be set.
  while (!threadEnded_->load() && !answered_by.Passed()) {
    PumpMessages();
    Nap();
  }
  if (!threadEnded_->load()) {
    // Nobody answered: the job prints, as an unattended prompt does.
    Log(__LINE__);
    int32_t none = 0;
    // Replaces only the unanswered value 0, so an answer that came in at the last moment stands.
    result_.compare_exchange_strong(none, kResultPrint);
  }
  const int32_t result = result_.load();
  // Anything but a cancel prints, including 0 from a dialog that never opened.
  return result == kResultCancel ? kResultCancel : kResultPrint;
}

void PreviewWindow::SetStatus(const std::u16string& text) {
  // Without a dialog the text is dropped.
  if (HWND dlg = dialog_.load()) SetDlgItemTextW(dlg, 59, text.c_str());
}
