#include "platform/ui/print_dc.h"

#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/ui/gdi.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/snapshot.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace ui {

using detail::Dc;
using detail::DcOf;
using detail::GdiLock;

namespace {

struct PrintJob {
  std::u16string device;
  HBITMAP page = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  ABORTPROC abort = nullptr;
  int document = 0;  // 0: no document open
  int pages = 0;
  bool in_page = false;
};

std::mutex& JobsLock() {
  static std::mutex m;
  return m;
}
std::map<HDC, PrintJob>& Jobs() {
  static std::map<HDC, PrintJob> jobs;
  return jobs;
}

PrintJob* JobOf(HDC dc) {
  auto it = Jobs().find(dc);
  return it == Jobs().end() ? nullptr : &it->second;
}

std::string SafeName(std::u16string_view device) {
  std::u16string safe(device);
  for (char16_t& c : safe) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                       c == u' ' || c == u'-' || c == u'_';
    if (!plain) c = u'_';
  }
  return win::ToUtf8(safe);
}

int NextDocument(const std::filesystem::path& folder) {
  int last = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    last = std::max(last, std::atoi(name.c_str()));
  }
  return last + 1;
}

}  // namespace

std::filesystem::path PrintedPagesFolder(LPCWSTR device) {
  return win::RuntimeRoot() / "spool" / "printed" / SafeName(device ? device : u"");
}

namespace {

// A "WINSPOOL" context describes a printer of the spooler at the printers'
// resolution; it has no pixels of its own (a page at 600 dots per inch
// would be far larger than anything drawn on it needs) and prints nothing.
HDC SpoolerPrinterDc(LPCWSTR device) {
  spl::PrinterRecord printer;
  if (spl::FindPrinter(device, &printer) != 0) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Dc* d = DcOf(dc);
  d->page_cx = kSpoolerPageWidth;
  d->page_cy = kSpoolerPageHeight;
  d->page_dpi = kSpoolerDpi;
  return dc;
}

}  // namespace

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void*) {
  if (!device || !*device) return nullptr;
  if (driver && win::Fold(driver) == u"winspool") return SpoolerPrinterDc(device);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  HBITMAP page = CreateBitmap(kPrintPageWidth, kPrintPageHeight, 1, 32, nullptr);
  {
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    Dc* d = DcOf(dc);
    d->page_cx = kPrintPageWidth;
    d->page_cy = kPrintPageHeight;
    d->page_dpi = kPrintDpi;
  }
  HGDIOBJ old = SelectObject(dc, page);
  std::lock_guard<std::mutex> hold(JobsLock());
  Jobs()[dc] = PrintJob{device, page, old};
  return dc;
}

int StartDocW(HDC dc, const DOCINFOW* info) {
  std::lock_guard<std::mutex> hold(JobsLock());
  PrintJob* job = JobOf(dc);
  if (!job || job->document || !info) return SP_ERROR;
  const auto folder = PrintedPagesFolder(job->device.c_str());
  // Private like every folder of the root.
  if (!win::Ok(win::MakePrivateDirs(folder))) return SP_ERROR;
  job->document = NextDocument(folder);
  job->pages = 0;
  return job->document;
}

int StartPage(HDC dc) {
  {
    std::lock_guard<std::mutex> hold(JobsLock());
    PrintJob* job = JobOf(dc);
    if (!job || !job->document || job->in_page) return SP_ERROR;
    job->in_page = true;
  }
  PatBlt(dc, 0, 0, kPrintPageWidth, kPrintPageHeight, WHITENESS);
  return 1;
}

int EndPage(HDC dc) {
  ABORTPROC abort = nullptr;
  std::filesystem::path png;
  HBITMAP page = nullptr;
  {
    std::lock_guard<std::mutex> hold(JobsLock());
    PrintJob* job = JobOf(dc);
    if (!job || !job->in_page) return SP_ERROR;
    job->in_page = false;
    ++job->pages;
    abort = job->abort;
    page = job->page;
    png = PrintedPagesFolder(job->device.c_str()) /
          (std::to_string(job->document) + "-" + std::to_string(job->pages) + ".png");
  }
  if (!win::Ok(SaveBitmapPng(page, png))) return SP_ERROR;
  // The abort procedure runs outside the lock: it may pump messages.
  if (abort && !abort(dc, 0)) {
    AbortDoc(dc);
    return SP_ERROR;
  }
  return 1;
}

int EndDoc(HDC dc) {
  std::lock_guard<std::mutex> hold(JobsLock());
  PrintJob* job = JobOf(dc);
  if (!job || !job->document || job->in_page) return SP_ERROR;
  job->document = 0;
  return 1;
}

int AbortDoc(HDC dc) {
  std::lock_guard<std::mutex> hold(JobsLock());
  PrintJob* job = JobOf(dc);
  if (!job || !job->document) return SP_ERROR;
  job->document = 0;
  job->in_page = false;
  return 1;
}

int SetAbortProc(HDC dc, ABORTPROC proc) {
  std::lock_guard<std::mutex> hold(JobsLock());
  PrintJob* job = JobOf(dc);
  if (!job) return SP_ERROR;
  job->abort = proc;
  return 1;
}

void detail::ForgetPrintJob(HDC dc) {
  PrintJob job;
  {
    std::lock_guard<std::mutex> hold(JobsLock());
    auto it = Jobs().find(dc);
    if (it == Jobs().end()) return;
    job = it->second;
    Jobs().erase(it);
  }
  SelectObject(dc, job.old_bitmap);
  DeleteObject(job.page);
}

}  // namespace ui
