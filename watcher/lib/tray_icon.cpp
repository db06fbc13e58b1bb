/*
 * Each setter fills its field in the single notification block data_, and Call then names just
 * that field in uFlags and sends the block to the shell. SetOwner has to come first, because Call
 * refuses without a window; a value stored before that is not sent along by SetOwner's own call.
 */
#include "watcher/lib/tray_icon.h"

#include <algorithm>

#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/win/clock.h"

TrayIcon::TrayIcon(ui::HINSTANCE instance) : instance_(instance) {
  data_.uID = win::GetTickCount();
  void* entry = nullptr;
  if (CSLoadLibrary(u"shell32.dll", &library_) == 0 && CSGetProcAddress(library_, "Shell_NotifyIconW", &entry) == 0)
    notify_ = reinterpret_cast<NotifyFn>(entry);
}

TrayIcon::~TrayIcon() {
  // Remove calls through notify_, which points into library_, so the module is freed last.
  Remove();
  for (ui::HICON& icon : icons_)
    if (icon) ui::DestroyIcon(icon), icon = nullptr;
  if (library_) CSFreeLibrary(library_);
}

bool TrayIcon::Call(ui::UINT flags) {
  if (!notify_ || !data_.hWnd) return false;
  data_.uFlags = flags;
  const bool ok = notify_(added_ ? ui::NIM_MODIFY : ui::NIM_ADD, &data_) != 0;
  // A failed add leaves added_ false, so the next call tries NIM_ADD again.
  added_ = added_ || ok;
  return ok;
}

bool TrayIcon::SetOwner(ui::HWND owner, ui::UINT callback) {
  data_.hWnd = owner;
  data_.uCallbackMessage = callback;
  return Call(ui::NIF_MESSAGE);
}

bool TrayIcon::SetIcon(uint16_t id) {
  if (id >= std::size(icons_)) return false;
  if (!icons_[id]) icons_[id] = ui::LoadIconW(instance_, ui::MAKEINTRESOURCEW(id));
  if (!icons_[id]) return false;
  data_.hIcon = icons_[id];
  if (!Call(ui::NIF_ICON)) return false;
  shown_ = id;
  return true;
}

bool TrayIcon::SetTip(const std::u16string& tip) {
  std::fill(std::begin(data_.szTip), std::end(data_.szTip), u'\0');
  // copy writes no terminator; the zeros filled in above supply it.
  tip.copy(data_.szTip, 63);
  return Call(ui::NIF_TIP);
}

bool TrayIcon::Remove() {
  if (!added_ || !notify_) return false;
  added_ = false;
  return notify_(ui::NIM_DELETE, &data_) != 0;
}
