/*
 * Keeps the latest lookup in window_, which may be null, and lets started_ hold back further start
 * messages until a display reset.
 */
#include "watcher/lib/automation_notifier.h"

#include "platform/ui/messages.h"
#include "platform/ui/window.h"

void AutomationNotifier::RequestHandled() {
  window_ = ui::FindWindowW(nullptr, u"Test Automation");
  if (!window_ || started_) return;
  ui::PostMessageW(window_, ui::WM_USER + 1, 0, 0);
  started_ = true;
}

void AutomationNotifier::JobDisplayReset() {
  if (!started_) return;
  if (window_) ui::PostMessageW(window_, ui::WM_USER + 2, 0, 0);
  // Cleared even when the window has gone, so a later request can announce a start again.
  started_ = false;
}

void AutomationNotifier::ErrorShown() {
  if (window_) ui::PostMessageW(window_, ui::WM_USER + 3, 0, 0);
}
