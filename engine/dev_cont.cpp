#include "engine/dev_cont.h"

#include <new>

#include "comsvc/cs_string.h"
#include "comsvc/cs_system.h"
#include "engine/common/bitmap_obj.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/dc_layout.h"
#include "engine/engine_status.h"
#include "engine/printer_caps.h"
#include "engine/virtual_printer.h"
#include "engine/vp.h"
#include "monitor/tlx_error.h"

namespace {

constexpr int32_t kPool2Budget = 1000000;

int32_t Logged(int32_t status, int line) {
  TlxLogInternalError(status, u"dev_cont", static_cast<uint16_t>(line));
  return status;
}

bool Valid(const DeviceContext* c) { return c && c->sizeMark == kDCStoredSize; }

// A pool that no band bitmap still draws on is freed; one in use stays, as
// its blocks still belong to live bitmaps.
void FreeUnlessInUse(CSMemCollection*& pool) {
  if (pool && !pool->InUse()) {
    delete pool;
    pool = nullptr;
  }
}

void FreePool(CSMemCollection*& pool) {
  delete pool;
  pool = nullptr;
}

int32_t MakePools(DeviceContext& c) {
  c.pool1 = new (std::nothrow) CSMemCollection();
  c.pool2 = c.pool1 ? new (std::nothrow) CSMemCollection(kPool2Budget) : nullptr;
  c.bandPool = c.pool2 ? new (std::nothrow) CSMemCollection() : nullptr;
  c.pool4 = c.bandPool ? new (std::nothrow) CSMemCollection() : nullptr;
  return c.pool4 ? kEngOk : kEngNoMemory;
}

// Drops the context's holder of its printer and its references. A job the
// context still holds open there (a front end that gave up) is ended first:
// another job's context may keep the printer.
int32_t ReleasePrinter(DeviceContext& c) {
  int32_t status = kEngOk;
  if (c.printer) {
    c.printer->ReleaseJob(&c);
    c.printer->DCInitialize(&c);
    status = VPDestroy(c.printer);
  }
  c.printer = nullptr;
  c.capabilities = nullptr;
  return status;
}

// The capability slot holds DLGSVC's object, which the driver's parts call.
void SetCapabilities(DeviceContext& c, PrinterCaps* view) { c.capabilities = view ? view->Object() : nullptr; }

// The printer of the context's model and port, created when absent, and its
// capability object.
int32_t AttachPrinter(DeviceContext& c) {
  VirtualPrinter* vp = nullptr;
  uint32_t value = 0;
  int32_t st = VPGetPointer(c.portName, c.outputPort, c.modelName, c.printerName, &vp, &value);
  if (st < 0) return st;
  c.printer = vp;
  c.registryValue = value;
  vp->DCInitialize(&c);
  SetCapabilities(c, vp->Capabilities());
  return kEngOk;
}

void CopySetup(DeviceContext& c, const DCSETUP& s) {
  c.jobFailed = 0;
  c.multiCopy = (s.engineCopies != 0 || (s.copyMode == 1 && s.copyCount > 1)) ? 1 : 0;
  c.copyCount = s.copyCount;
  c.duplexMode = s.duplexMode;
  c.tileMaskSetUp = s.tileMaskSetUp;
  c.tileMaskLeft = s.tileMaskLeft;
  c.paperSize1 = s.paperSize1;
  c.extraOffsetX = c.extraOffsetY = 0;
  c.layoutMode = s.layoutMode;
  c.enlargeFactor = s.enlargeFactor;
  c.paperSize3 = s.paperSize3;
  c.carried1970 = s.carried1970;
  c.paperSize2 = s.paperSize2;
  c.carried1976 = s.carried1976;
  c.nUpChoice = s.nUpChoice;
  c.bookletOrder = s.bookletOrder;
  c.mirror = s.mirror;
  c.pageFrame = s.pageFrame;
  c.options = s.options;
  c.word1994 = 1;
  c.word1998 = 0;
  c.suppress = 0;
  c.carried2028 = s.carried2028;
  c.word2100 = 0;
  c.penByte = 0;
  c.carried2126 = s.carried2126;
  c.setupFlags = s.setupFlags;
  c.secondPass = s.secondPass;
  c.bookletFit = s.bookletFit;
  c.largestPageWidth = s.largestPageWidth;
  c.largestPageHeight = s.largestPageHeight;
  c.copyMode = static_cast<int32_t>(s.copyMode);
  c.report600Dpi = s.report600Dpi;
  c.closeFigures = 0;
  c.duplexValue = s.duplexValue;
  c.thirdPaperTaken = 0;
  c.doubling = 0;
}

int32_t FillPageData(DeviceContext& c, PrinterCaps& caps, PUBLICPAGEDATA& pd, const DCSETUP& s) {
  // A quality that the media replaces prints in the media's default
  // quality, in its print mode and its halftoning alike. A media the table
  // does not list keeps the quality asked for.
  uint16_t quality = s.quality;
  if (caps.IsValidMediaType(s.media, &quality) != 1) quality = s.quality;
  pd.quality = quality;
  pd.pageWord2 = s.pageWord2;
  pd.pageFlags = s.pageFlags;
  pd.media = s.media;
  pd.colourSelector = s.colourSelector;
  pd.halftoning = s.halftoning;
  pd.intensity = s.intensity;
  if (s.media & 0x0200) c.mirror = 1;
  pd.notMirrored = c.mirror ? 0 : 1;
  pd.listsUnloaded = 1;
  int32_t st = caps.GetPrintMode(&pd.printMode, s.media, 12, quality, s.colourSelector);
  if (st < 0) return st;
  uint16_t dotwell = 0;
  st = caps.GetDotwellIndex(&dotwell);
  if (st < 0) return st;
  c.dotwellIndex = dotwell;
  return DCFillPageGeometry(c, pd, caps, s);
}

int32_t Create(uint32_t flags, uint32_t setup_flags, DeviceContext& c, const char16_t* printer, const char16_t* port,
               const char16_t* output_port, const DCSETUP& setup, PUBLICPAGEDATA* page_data, uint16_t caller_word,
               uint32_t caller_long) {
  if (flags & kDCClear) c.resetMark = 0, c.word2088 = 0;
  c.osVersion = static_cast<uint32_t>(CSGetOSVersion());
  c.callerLong = caller_long;
  c.driverMode = kFrontEnd;
  c.callerWord = caller_word;
  c.version = kDCVersion;
  c.moduleHandle = 0;
  c.sizeMark = kDCStoredSize;
  c.lastError = 0;

  CSiStrncpy(c.printerName, printer, 64);
  {
    int32_t st = 0;
    PerPrinter who(&st, port, c.printerName);
    c.modelName[0] = 0;
    who.GetInfo(PerPrinter::kModelName, c.modelName, 63);
  }
  CSiStrncpy(c.portName, port, 128);
  CSiStrncpy(c.outputPort, output_port ? output_port : port, 128);

  PrinterCaps* caps = nullptr;
  if (!(flags & kDCKeep)) {
    if (MakePools(c) < 0) return kEngNoMemory;
    if (flags & kDCCapsOnly) {
      c.printer = nullptr;
      c.registryValue = 0;
      if (int32_t st = GetPrinterCaps(c.printerName, c.portName, &caps); st < 0) return st;
      SetCapabilities(c, caps);
    } else if (int32_t st = AttachPrinter(c); st < 0) {
      return st;
    }
  }
  if (!caps) caps = DCCapabilityView(c);

  CopySetup(c, setup);
  c.directSaving = 0;
  c.savePages = (c.multiCopy || c.duplexMode > 1 || c.layoutMode == 4 || (c.options & 0x10000)) ? 1 : 0;

  if (!caps) return kEngBadArg;
  if (page_data) {
    if (int32_t st = FillPageData(c, *caps, *page_data, setup); st < 0) return st;
  } else {
    uint16_t dotwell = 0;
    if (int32_t st = caps->GetDotwellIndex(&dotwell); st < 0) return st;
    c.dotwellIndex = dotwell;
  }

  if (!(setup_flags & kDCSkipSettings)) {
    if (!(setup_flags & kDCReadSettings)) return Logged(kDCErrSetupFlags, __LINE__);
    c.settingsWord = 0;
    int32_t st = 0;
    DriverSettings common(&st, u"Common");
    uint16_t def = 0;
    const uint16_t grandel = common.RetrieveOrStoreWord(u"GrandelTechnology", def);
    c.grandel = (grandel == 1 && !(c.setupFlags & 1)) ? 1 : 0;
    c.word2108 = 0;
    c.byte2112 = 0;
  }
  return kEngOk;
}

}  // namespace

CSMemCollection* DCBitmapPool(DeviceContext* dc) { return Valid(dc) ? dc->bandPool : nullptr; }

PrinterCaps* DCCapabilityView(const DeviceContext& c) {
  return c.printer ? c.printer->Capabilities() : PrinterCapsOf(c.capabilities);
}

int32_t DCCreate(uint32_t flags, uint32_t setup_flags, DeviceContext* context, const char16_t* printer,
                 const char16_t* port, const char16_t* output_port, const DCSETUP* setup, PUBLICPAGEDATA* page_data,
                 uint16_t caller_word, uint32_t caller_long) {
  if (flags & kDCSizeOnly) return kDCStoredSize;
  if (!(flags & (kDCNew | kDCClear | kDCKeep))) return Logged(kDCErrFlags, __LINE__);
  if (!context || !setup) return kEngBadArg;
  try {
    return Create(flags, setup_flags, *context, printer, port, output_port, *setup, page_data, caller_word,
                  caller_long);
  } catch (const std::bad_alloc&) {
    return kEngNoMemory;
  } catch (const std::exception&) {
    return kEngBadArg;
  }
}

int32_t DCGetVP(DeviceContext* context) {
  if (!Valid(context)) return kEngBadArg;
  ReleasePrinter(*context);
  return AttachPrinter(*context);
}

int32_t DCReset(DeviceContext* live, DeviceContext* saved) {
  if (!Valid(live) || !Valid(saved) || live == saved) return kEngBadArg;
  const int32_t status = ReleasePrinter(*live);
  // The live record keeps every pool it owns, its band pool in place: a
  // saved record's references (another job's, or none when it was read
  // back from a spool file) never become the live record's.
  CSMemCollection* pool1 = live->pool1;
  CSMemCollection* pool2 = live->pool2;
  CSMemCollection* band = live->bandPool;
  CSMemCollection* pool4 = live->pool4;
  // A band pool that bitmaps of the pass before still draw on is kept over
  // until they are gone, and the pass to come gets a fresh one; an idle
  // pool serves on.
  FreeUnlessInUse(live->keptBandPool);
  CSMemCollection* kept = live->keptBandPool;
  if (band && band->InUse() && !kept) {
    if (auto* fresh = new (std::nothrow) CSMemCollection()) kept = band, band = fresh;
  }
  saved->copyCount = live->copyCount;
  *live = *saved;
  live->pool1 = pool1, live->pool2 = pool2, live->bandPool = band, live->pool4 = pool4;
  live->keptBandPool = kept;
  live->printer = nullptr;
  live->capabilities = nullptr;
  live->resetMark = 0;
  saved->resetMark = 1;
  return status;
}

int32_t DCDestroy(DeviceContext* context, uint32_t flags) {
  if (!(flags & kDCRelease)) return Logged((flags & 2) ? kEngRefused : kDCErrDestroyFlags, __LINE__);
  if (!Valid(context)) return kEngBadArg;
  DeviceContext& c = *context;
  if (c.resetMark == 0) {
    ReleasePrinter(c);
    FreeUnlessInUse(c.bandPool);
    FreePool(c.pool1);
    FreePool(c.pool2);
    FreePool(c.pool4);
  }
  FreeUnlessInUse(c.keptBandPool);
  return kEngOk;
}
