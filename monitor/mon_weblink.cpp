// Web links: the address goes to a running browser by DDE; when none
// answers, the default browser is started on an empty local page first.
#include <cstring>
#include <memory>
#include <string>

#include "monitor/mon_browsers.h"
#include "monitor/mon_links.h"
#include "monitor/mon_state.h"
#include "monitor/monitor.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/shell_assoc.h"

namespace mon {

namespace {

constexpr char kPageName[] = "CVK4WWW.HTM";
constexpr char kEmptyPage[] = "<HTML><HEAD><TITLE> </TITLE></HEAD><BODY></BODY></HTML>";
constexpr uint32_t kWaitMs = 30000, kProbePauseMs = 250;

// The first browser kind, in the order of the keys, that answers.
std::unique_ptr<Browser> FindBrowser(const void* owner) {
  for (const char* key : kBrowserKeys) {
    const BrowserFactory* f = BrowserFactory::Find(NarrowString(key));
    if (!f) continue;
    std::unique_ptr<Browser> b(f->Create(owner));
    if (b && b->Probe()) return b;
  }
  return nullptr;
}

// The empty page, made anew in a folder only this user can reach, so that
// nobody can put a link or a page of their own in its place.
win::fs::path MakeEmptyPage() {
  win::fs::path dir = win::WindowsDir() / "CVK4WWW";
  win::fs::path page = dir / kPageName;
  if (!win::Ok(win::MakePrivateDirs(dir)) || !win::Ok(win::WriteFileAtomic(page, kEmptyPage))) return {};
  return page;
}

// Starts the default browser on the empty page and waits for it to answer.
std::unique_ptr<Browser> StartBrowser(const void* owner) {
  win::fs::path page = MakeEmptyPage();
  if (page.empty() || win::FindExecutableFor(page).empty() || !win::Ok(win::ShellOpen(page))) return nullptr;
  uint32_t start = win::GetTickCount();
  for (;;) {
    if (auto b = FindBrowser(owner)) return b;
    if (win::GetTickCount() - start >= kWaitMs) return nullptr;
    win::Sleep(kProbePauseMs);
  }
}

int32_t OpenURL(const char* address) {
  // The address stands between double quotes in the browser's item: one
  // holding a quote could add arguments of its own.
  if (!address || std::strchr(address, '"')) return 0;
  EnsureStarted();
  // The browsers' DDE clients are tagged with DLGSVC's module; a library
  // that could not name its own module still needs a tag of its own.
  static const char kLibraryTag = 0;
  const void* owner = Monitor::GetInstance();
  if (!owner) owner = &kLibraryTag;
  std::unique_ptr<Browser> b = FindBrowser(owner);
  if (!b) b = StartBrowser(owner);
  if (!b) return 0;
  b->OpenAddress(address, 0);
  b->Activate();
  return 1;
}

}  // namespace

}  // namespace mon

extern "C" int32_t MonOpenURL(const char* address) {
  try {
    return mon::OpenURL(address);
  } catch (...) {
    return 0;
  }
}
