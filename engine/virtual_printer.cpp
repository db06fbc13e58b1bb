/*
 * Builds a printer's link to its device back end and takes jobs on it from opening to end. OpenJob
 * claims the printer, may replace the encapsulator after a cable test, then makes the renderer;
 * CloseJob, AbortJob and ReleaseJob all finish through EndJob, which gives the claim back last.
 * The encapsulator is swapped atomically and each user works on its own shared pointer, so a
 * status monitor on another thread can keep using the old one during a swap.
 */
#include "engine/virtual_printer.h"

#include "comsvc/cs_module.h"
#include "comsvc/cs_string.h"
#include "engine/bidi.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/dev_cont.h"
#include "engine/device/dencap_factory.h"
#include "engine/engine_status.h"
#include "engine/port_type.h"
#include "engine/printer_caps.h"
#include "engine/test_header.h"
#include "monitor/tlx_error.h"

namespace {

// The I/O is not available yet: a job may still open.
constexpr int32_t kIONotAvailable = -1102;

// Returns the status it logs, so a failing path can log and return in one statement; the line
// number is cut to 16 bits.
int32_t Logged(int32_t status, int line) {
  TlxLogInternalError(status, u"vp", static_cast<uint16_t>(line));
  return status;
}

bool ValidContext(const DeviceContext* context) { return context && context->sizeMark == kDCStoredSize; }

// The printer's "TestHeader" driver setting, stored as 0 when absent; 0
// when the printer's settings cannot be opened.
uint16_t ReadTestHeaderMode(const char16_t* port, const char16_t* printer) {
  int32_t status = 0;
  PerPrinter who(&status, port, printer);
  if (status < 0) return 0;
  DriverSettings settings(&status, who);
  if (status < 0 || !settings.IsOpen()) return 0;
  uint16_t def = 0;
  return settings.RetrieveOrStoreWord(u"TestHeader", def);
}

}  // namespace

VirtualPrinter::VirtualPrinter(const char16_t* port, const char16_t* output_port, const char16_t* model,
                               const char16_t* printer, int32_t* status) {
  CSiStrncpy(port_, port, 128);
  CSiStrncpy(outputPort_, output_port, 128);
  CSiStrncpy(model_, model, 128);
  CSiStrncpy(printerName_, printer, 260);
  // The steps read the members copied above, so the names must come first. A negative status skips
  // the remaining steps, and a positive one is reported as 0.
  int32_t st = GetPrinterCaps(printerName_, port_, &capabilities_);
  if (st >= 0) st = CreateEncapsulator();
  if (st >= 0) testHeaderMode_ = ReadTestHeaderMode(port_, printerName_);
  if (status) *status = st < 0 ? st : 0;
}

VirtualPrinter::~VirtualPrinter() {
  StopVGL();
  // A job left open has nobody to end it; its renderer goes before the
  // encapsulator it writes to.
  renderer_.reset();
  // A back end that someone still holds no longer publishes for this printer.
  if (std::shared_ptr<DeviceEncapsulator> enc = Encapsulator()) enc->SetBeforeNotify(nullptr);
  // Drops only this printer's reference; a thread still holding a copy keeps the object alive
  // until it lets go.
  encapsulator_.store(nullptr);
}

int32_t VirtualPrinter::CreateEncapsulator() {
  // The old back end stays until the new one replaces it, so that a status
  // monitor asking meanwhile never finds the printer without one.
  DeviceEncapsulator* made = nullptr;
  const int32_t status = MakeDeviceEncapsulator(&made, capabilities_, outputPort_, printerName_);
  if (status < 0) {
    // On failure the old encapsulator is dropped too, so later calls find none. Deleting is
    // harmless if nothing was made.
    delete made;
    encapsulator_.store(nullptr);
    return status;
  }
  encapsulator_.store(std::shared_ptr<DeviceEncapsulator>(made));
  return status;
}

int32_t VirtualPrinter::DCInitialize(DeviceContext*) { return 0; }

DeviceContext* VirtualPrinter::GetJobDC(uint16_t* out) {
  if (out) *out = 0;
  return nullptr;
}

int32_t VirtualPrinter::OpenJob(DeviceContext* context, uint32_t* handle) {
  if (handle) *handle = 0;
  if (!ValidContext(context)) return kEngBadArg;
  // The exchange tests and claims in one step: of two threads opening together, one sees false and
  // goes on, the other leaves without touching the first one's job.
  if (jobClaimed_.exchange(true)) return Logged(kVPErrJobOpen, __LINE__);
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  if (!enc) {
    jobClaimed_.store(false);
    return kVPErrNoEncapsulator;
  }
  SetDocumentName(context->documentName);
  pageCount_.store(context->pageCount);
  int32_t status = enc->PrepareOpenJob();
  if (status < 0) {
    SetDocumentName(nullptr);
    jobClaimed_.store(false);
    return status;
  }

  bool opened = false;
  uint32_t reserved = 0, network = 0, file = 0;
  GetPrinterPathAttributes(printerName_, context->outputPort, &reserved, &network, &file);
  // Only a local port with a bidirectional default of 1 is tested. Any non-zero result counts, so
  // both 1 (passed) and -8 (library not loaded) lead to a new encapsulator.
  if (!network && !file && GetDefaultBidiValue(model_, port_) == 1 &&
      DoCableTest(model_, printerName_, port_) != 0) {
    // The cable test used the port; a new encapsulator starts afresh.
    enc.reset();
    status = CreateEncapsulator();
    enc = Encapsulator();
    if (status >= 0 && !enc) status = kVPErrNoEncapsulator;
  }
  if (status >= 0) {
    StartVGL(context->outputPort, 2);
    opened = true;
    // The owner is stored before the handle because ReleaseJob reads them the other way round:
    // once it sees an open handle, the owner is already there.
    jobOwner_.store(context);
    jobHandle_.store(kJobHandle);
    if (handle) *handle = kJobHandle;
    status = enc->OpenJob(context);
    // -1102 also goes on to the renderer, whose status then replaces it, so such a job can still
    // open successfully.
    if (status >= 0 || status == kIONotAvailable) {
      JobRenderer* renderer = nullptr;
      // The renderer gets a plain pointer, which does not keep the encapsulator alive; it must be
      // released first.
      status = MakeJobRenderer(&renderer, context, enc.get());
      if (status >= 0) {
        renderer_.reset(renderer);
        enc->FinishOpenJob();
        PublishJobStart(context);
        return status;
      }
    }
  }

  // Undoes a failed open. The encapsulator is closed as aborted if its OpenJob was reached, even
  // when that call itself failed, and enc may be null here after a failed replacement.
  renderer_.reset();
  if (opened) enc->CloseJob(context, 1);
  jobHandle_.store(0);
  if (handle) *handle = 0;
  if (enc) enc->FinishOpenJob();
  SetDocumentName(nullptr);
  jobOwner_.store(nullptr);
  jobClaimed_.store(false);
  return status;
}

// Clears the handle first, so a later close finds no job, and the claim last, because from then on
// another OpenJob may write the same fields. Without an encapsulator the job still ends, with an
// error status.
int32_t VirtualPrinter::EndJob(DeviceContext* context, int32_t abort) {
  jobHandle_.store(0);
  renderer_.reset();
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  const int32_t status = enc ? enc->CloseJob(context, abort) : kVPErrNoEncapsulator;
  SetDocumentName(nullptr);
  PublishJobEnd();
  jobOwner_.store(nullptr);
  jobClaimed_.store(false);
  return status;
}

int32_t VirtualPrinter::CloseJob(DeviceContext* context, uint32_t handle) {
  if (!ValidContext(context)) return kEngBadArg;
  const uint32_t open = jobHandle_.load();
  if (open == 0) return Logged(kVPErrNoJob, __LINE__);
  // With handle 55 open, passing 54 is refused and the job stays open.
  if (handle != open) return Logged(kVPErrBadJob, __LINE__);
  return EndJob(context, 0);
}

int32_t VirtualPrinter::AbortJob(DeviceContext* context, int32_t, uint32_t mode) {
  if (mode != kBackEnd || jobHandle_.load() == 0 || !ValidContext(context)) return 0;
  // The closing status is dropped: an abort answers 0 whatever the encapsulator says.
  EndJob(context, 1);
  return 0;
}

int32_t VirtualPrinter::ReleaseJob(DeviceContext* context) {
  // Comparing the owner keeps a context that merely shares the printer from ending another
  // context's job.
  if (!context || jobHandle_.load() == 0 || jobOwner_.load() != context) return 0;
  EndJob(context, 1);
  context->jobHandle = 0;
  return 0;
}

void VirtualPrinter::SetDocumentName(const char16_t* name) {
  // Callers must not already hold jobLock_, since a std::mutex cannot be locked twice by one
  // thread.
  std::lock_guard<std::mutex> hold(jobLock_);
  CSiStrncpy(documentName_, name ? name : u"", 64);
}
