// The SCP back end's print road: jobs, pages, rows and raw frames.
#include "engine/device/scpdencp.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "comsvc/cs_memory.h"
#include "engine/common/cv_plane.h"
#include "engine/device/message_pump.h"
#include "engine/device/page_format.h"
#include "engine/device/scp_device.h"
#include "engine/device/status_event_reporter.h"
#include "engine/ioman.h"
#include "engine/media_class.h"
#include "engine/port_type.h"
#include "engine/printer_caps.h"
#include "monitor/tlx_error.h"
#include "platform/win/le_bytes.h"
#include "platform/win/window_post.h"

namespace {

// Advance flags (encapsulator value 4) and page flags (value 5).
constexpr uint32_t kAdvancesByBlankRows = 0x1;
constexpr uint32_t kBackwardMoves = 0x8;
constexpr uint32_t kQualityOneIsOnePass = 0x1;
constexpr uint32_t kSpecialMediaBlock = 0x200;
// Data-path flag 2: a job opens the path and starts the device job.
constexpr uint32_t kPathStartsJob = 0x4;

// Banner pages run together into one device page, which FinishPageData ends after the last page of
// the last copy. Booklet pages pair up on a device page: an odd pagesStarted_ is a front side, an
// even one a back side.
constexpr uint16_t kLayoutBanner = 4;
constexpr uint16_t kLayoutBooklet = 32;

constexpr uint32_t kMsgPageStarted = 1060;  // WM_USER + 36
constexpr uint32_t kRowFlagInvert = 0x1;
constexpr uint32_t kRowFlagMirror = 0x4;
constexpr uint16_t kMediaOneSheet = 0x0100;
constexpr uint16_t kMediaManualFeed = 0x2000;
constexpr EVENT_TYPE kEventOneSheet = 49;
constexpr uint32_t kBlockSpecialMedia = 0x20210080;
constexpr uint32_t kStatusMask1 = 0xFFFF9FFF;
// UseIO gives the reporter both masks whole, while PrinterStatus takes the page notices out of the
// second for the printer's own reports: 0xA40000E0 without 0xC0000000 leaves 0x240000E0.
constexpr uint32_t kStatusMask2 = 0xA40000E0;
// The page-started and page-done notices of status word 2: they keep to
// the encapsulator's own page count, never to the printer's status.
constexpr uint32_t kPageNoticeBits = 0xC0000000;

// The mode records are packed, with a 32-bit depth at offset 6 for instance, so their fields are
// loaded from bytes and not through a cast pointer.
uint16_t U16(const uint8_t* p) { return le::Load16(p); }
uint32_t U32(const uint8_t* p) { return le::Load32(p); }

// The printer's paper code of a page's paper size code; 0 for the others.
uint32_t PrinterPaperCode(uint16_t size) {
  static constexpr struct {
    uint16_t size;
    uint8_t code;
  } kCodes[] = {{3, 20},    {5, 1},     {6, 27},    {7, 5},     {8, 21},    {9, 2},     {11, 3},
                {12, 22},   {13, 4},    {20, 6},    {27, 8},    {31, 9},    {263, 7},   {266, 10},
                {267, 11},  {268, 12},  {269, 13},  {270, 17},  {271, 18},  {272, 19},  {273, 14},
                {274, 15},  {275, 16},  {282, 23},  {283, 24},  {284, 25},  {285, 26}};
  for (const auto& c : kCodes)
    if (c.size == size) return c.code;
  return 0;
}

// Manual feed makes any size special. Otherwise the size decides, and this list is narrower than
// the paper code table: 273 to 275 and 282 have a printer code but are not special.
bool IsSpecialPaper(uint16_t media, uint16_t size) {
  if (media & kMediaManualFeed) return true;
  return size == 20 || size == 27 || size == 31 || size == 263 || (size >= 266 && size <= 272) ||
         (size >= 283 && size <= 285);
}

// Depth codes of the device's mode record.
uint8_t BlackDepthCode(uint32_t depth) {
  if (depth == 1) return 1;
  if (depth == 16 || depth == 32) return 2;
  return 0;
}
// Differs from the black codes in one case: depth 128 gives 3 here and 0 there. Depths 16 and 32
// share code 2 in both.
uint8_t ColourDepthCode(uint32_t depth) {
  if (depth == 1) return 1;
  if (depth == 16 || depth == 32) return 2;
  if (depth == 128) return 3;
  return 0;
}

// Hands the status back so that a caller can log and return in one expression.
int32_t Logged(int32_t status, int line) {
  TlxLogInternalError(status, u"scpdencp", static_cast<uint16_t>(line));
  return status;
}

}  // namespace

SCPEncapsulator::SCPEncapsulator(PrinterCaps* caps, const char16_t* port, const char16_t* printer, int32_t* status)
    : DeviceEncapsulator(caps, port, printer, status), caps_(caps) {
  // A failure of the base constructor is left in status as it is, and the capabilities are not
  // read.
  if (status && *status < 0) return;
  // The port's own kind, until a job names its output port: a status
  // monitor whose process runs no job reads local or network from it.
  localPort_.store(IsDirectPort(PrinterName(), PortName()) ? 1 : 0);
  // Without capabilities the object reports -4 through status, and encapData_ keeps its zeros,
  // which allow no advance and no page flag.
  const int32_t read = caps ? caps->GetEncapsulatorData(&encapData_) : -4;
  if (status) *status = read;
}

SCPEncapsulator::~SCPEncapsulator() { DeleteIOObjects(); }

void SCPEncapsulator::DeleteIOObjects() {
  // The reporter is installed on the device, the device writes through the
  // I/O manager: they go in that order.
  delete reporter_;
  // Each pointer is cleared so that a failed UseIO, the last FreeIO and the destructor can all
  // come through here, even when some of the objects were never made.
  reporter_ = nullptr;
  delete device_;
  device_ = nullptr;
  delete io_;
  io_ = nullptr;
}

bool SCPEncapsulator::IsAborted() const { return io_ && io_->IsAborted(); }

// --- I/O -----------------------------------------------------------------

int32_t SCPEncapsulator::UseIO(uint32_t, DeviceContext* context) {
  // Another use or release under way (on another thread, or further up this
  // one's stack through a window procedure) finishes first.
  while (ioBusy_.exchange(true)) {
    PumpMessages(kPumpRemove);
    std::this_thread::yield();
  }
  // I/O that is already open is shared: the use is counted, and the context and its port are not
  // looked at. Each return of 1 owes one FreeIO.
  if (ioOpen_) {
    useCount_.fetch_add(1);
    ioBusy_.store(false);
    return 1;
  }
  const char16_t* port = context ? context->outputPort : PortName();
  bool ok = false;
  io_ = CreateIO(port, context, &ok);
  if (io_ && ok) {
    int32_t status = 0;
    device_ = new (std::nothrow) SCPDevice(io_, 0, 0, &status);
    // The device reports success as exactly 1, so the 0 that status starts with counts as failure.
    // The reporter below is judged differently: any status that is not negative will do.
    ok = device_ && status == 1;
    if (ok) {
      reporter_ = new (std::nothrow)
          StatusEventReporter(&Events(), device_, kStatusMask1, kStatusMask2, &status, &EventLock());
      ok = reporter_ && status >= 0;
    }
    // Installed last, when the device that PrinterStatus works through exists. The callback holds
    // this object's address, and DeleteIOObjects deletes the I/O manager before the object goes.
    if (ok) io_->SetPrinterStatusSink([this](uint32_t raw1, uint32_t raw2) { PrinterStatus(raw1, raw2); });
  } else {
    ok = false;
  }
  if (ok) {
    ioOpen_ = true;
    useCount_.fetch_add(1);
  } else {
    // Whatever was built before the failure is taken down again. The use count has not moved, so a
    // caller that gets 0 must not call FreeIO.
    DeleteIOObjects();
    ioOpen_ = false;
  }
  ioBusy_.store(false);
  return ok ? 1 : 0;
}

void SCPEncapsulator::FreeIO() {
  while (ioBusy_.exchange(true)) {
    PumpMessages(kPumpRemove);
    std::this_thread::yield();
  }
  // The test keeps a release without a matching use from wrapping the unsigned count.
  if (useCount_.load() > 0) useCount_.fetch_sub(1);
  // The objects go with the last user. If a status query takes the I/O during a job, the count
  // goes from 1 to 2, and CloseJob's release leaves it at 1 with the I/O still open.
  if (useCount_.load() == 0) {
    DeleteIOObjects();
    ioOpen_ = false;
    // What the printer said through I/O that is gone (a job's, a
    // printout's) says nothing of the next job.
    printerHeard_.store(0);
  }
  ioBusy_.store(false);
}

void SCPEncapsulator::PrinterStatus(uint32_t raw1, uint32_t raw2) {
  SCPJobController* controller = device_ ? device_->controller() : nullptr;
  SCPProtocol* protocol = controller ? controller->protocol() : nullptr;
  // With no protocol to convert the raw values no event can be made, so the printer does not count
  // as heard either.
  if (!protocol) return;
  // A printer that holds the job reports it through the protocol, whose
  // masks watch the printer's status bits from its first report on.
  device_->WatchStatusBits(kStatusMask1, kStatusMask2 & ~kPageNoticeBits);
  protocol->HandleStatus(raw1, raw2, 0);
  // Only after its events: whoever sees it heard sees what it said. Only a
  // job's printer is heard: what it says between jobs (to a status query or
  // a control call that holds the I/O on) says nothing of the next job.
  if (jobOpen_.load()) printerHeard_.store(1, std::memory_order_release);
}

IOMan* SCPEncapsulator::CreateIO(const char16_t* port, DeviceContext* context, bool* ok) {
  return new (std::nothrow) IOMan(PrinterName(), port, caps_ ? caps_->Object() : nullptr, &Events(), ok, context);
}

// True leaves the caller holding one use, to be given back with FreeIO. On false nothing is held,
// because a use without its objects is released here.
bool SCPEncapsulator::TakeIO() {
  if (!UseIO(1, nullptr)) return false;
  if (io_ && device_) return true;
  FreeIO();
  return false;
}

// --- Jobs ----------------------------------------------------------------

int32_t SCPEncapsulator::PrepareOpenJob() {
  deliveryEnabled_.store(0);
  // The event list is shared with other threads, so switching its notices off here and on again in
  // FinishOpenJob happens under its lock.
  std::lock_guard<std::recursive_mutex> lock(EventLock());
  return Events().DisableNotify();
}

int32_t SCPEncapsulator::FinishOpenJob() {
  deliveryEnabled_.store(1);
  std::lock_guard<std::recursive_mutex> lock(EventLock());
  return Events().EnableNotify();
}

int32_t SCPEncapsulator::OpenJob(DeviceContext* context) {
  if (!context) return -4;
  firstPagePending_ = 1;
  printerHeard_.store(0);
  // Raised before UseIO opens the I/O, since PrinterStatus counts a report as heard only while
  // this flag is set and the printer may report as soon as the sink is in place.
  jobOpen_.store(1);
  modeSent_ = 0;
  pagesStarted_ = 0;
  ClearBlockMessage();

  uint32_t reserved = 0, network = 0, file = 0;
  int32_t status = GetPrinterPathAttributes(PrinterName(), context->outputPort, &reserved, &network, &file);
  if (status < 0) return status;
  // Local means neither a network nor a file target. Pending pages, the special-media block and
  // the one-sheet wait all depend on it.
  localPort_.store((network == 0 && file == 0) ? 1 : 0);

  if (!UseIO(1, context)) return kDEErrNoIO;
  {
    std::lock_guard<std::recursive_mutex> lock(EventLock());
    // Events with these codes may remain from before this job and would be read as its own.
    for (EVENT_TYPE e : {32u, 25u, 1u, 27u}) Events().DeleteEvent(e);
  }
  DataCommPathData path{};
  status = caps_->GetDataCommPathData(&path);
  if (status < 0) {
    // Gives back the use taken above, as a job that failed to open holds no I/O through this path.
    FreeIO();
    return status;
  }
  if (path.flags2 & kPathStartsJob) {
    io_->OpenPath(context);
    device_->StartJob();
  }
  jobActive_.store(1);
  pageSetUp_ = 0;
  formatDone_ = 0;
  return status;
}

int32_t SCPEncapsulator::CloseJob(DeviceContext* context, int32_t abort) {
  ClearBlockMessage();
  if (io_ && device_) {
    // FinishPageData leaves a booklet's front side open for its back. With three pages the third
    // is a front without a back, so its device page must be ended before the job.
    if (abort) {
      device_->AbortPage();
      device_->EndPage();
    } else if (context && context->layoutMode == kLayoutBooklet && (pagesStarted_ & 1)) {
      // The open front side of the last sheet ends here.
      device_->EndPage();
    }
    // The job's end goes out through the I/O manager, so the path is closed after it.
    device_->EndJob();
    io_->ClosePath();
  }
  jobActive_.store(0);
  jobOpen_.store(0);
  printerHeard_.store(0);
  int32_t status = 0;
  if (abort) {
    // The status monitor sees every outstanding page as done.
    const uint16_t pending = pendingPages_.load();
    std::lock_guard<std::recursive_mutex> lock(EventLock());
    // A failed AddEvent does not stop the loop, so the remaining pages still get their event. The
    // last failure is what CloseJob returns.
    for (uint16_t i = 0; i < pending; ++i) {
      const int32_t added = Events().AddEvent(5);
      if (added < 0) status = added;
    }
  }
  // Balances the UseIO of OpenJob. The objects stay if someone else still uses them.
  FreeIO();
  return status;
}

// --- Pages ---------------------------------------------------------------

int32_t SCPEncapsulator::StartPage(DeviceContext* context, PUBLICPAGEDATA* page, uint32_t) {
  bandPosition_ = 0;
  int32_t status = 0;
  // A failing pen check is returned at the end, after the page has been counted and announced.
  if (firstPagePending_) status = PenCheck(context, page);
  const uint16_t layout = context ? context->layoutMode : 0;
  // Counts sheets, not pages. The test sees the count before this page is added: four booklet
  // pages find 0, 1, 2 and 3 and add at 0 and 2, giving two. A banner is one sheet whatever its
  // page count.
  if (localPort_) {
    if (layout == kLayoutBanner)
      pendingPages_.store(1);
    else if (layout != kLayoutBooklet || (pagesStarted_ & 1) == 0)
      pendingPages_.fetch_add(1);
  }
  // From here until the next StartPage the count is this page's own number, starting at 1.
  // TopOfPage, SetPageFormat and FinishPageData take the booklet side and the first page from it.
  ++pagesStarted_;
  // The window is loaded once, because another thread may unregister it between the test and the
  // post.
  if (const DEWindow window = eventWindow_.load(); window != 0)
    win::PostWindowMessage(static_cast<uint32_t>(window), kMsgPageStarted, pagesStarted_, 0);
  return status;
}

// The device's page is ended by FinishPageData, which knows whether more pages share it.
int32_t SCPEncapsulator::EndPage(DeviceContext*) {
  bandPosition_ = 0;
  return 0;
}

int32_t SCPEncapsulator::SetBandPosition(DeviceContext*, uint32_t position) {
  bandPosition_ = static_cast<uint16_t>(position);
  return 0;
}

int32_t SCPEncapsulator::TopOfPage(DeviceContext* context, PUBLICPAGEDATA*) {
  // Applies to the back side alone. SetPageFormat worked out the offset when it set up the front.
  if (context && context->layoutMode == kLayoutBooklet && (pagesStarted_ & 1) == 0)
    AdvanceRows(context, 0, backSideOffset_);
  return 0;
}

int32_t SCPEncapsulator::AdvanceRows(DeviceContext*, int32_t mode, int32_t distance) {
  const uint32_t advance = encapData_.value[3];
  if (distance != 0) {
    if (distance < 0 && !(advance & kBackwardMoves)) return Logged(kDEErrNoBackward, __LINE__);
    if (!(advance & kAdvancesByBlankRows)) return Logged(kDEErrNoAdvance, __LINE__);
    // The device counts blank rows forward only; a backward move that the
    // printer allows has no row count to give and moves nothing.
    const int64_t rows = static_cast<int64_t>(distance) * rowResolution_ / 2400;
    // Distances are in 2400ths and are cut to whole rows: 1200 at a row resolution of 600 gives
    // 300 rows, while 3 gives none. The 64-bit product keeps a long distance from overflowing.
    if (rows > 0 && device_) {
      const int32_t status = device_->BlankRows(static_cast<uint32_t>(rows), onePass_);
      if (status < 0) return status;
    }
  }
  if (mode != 0) return Logged(kDEErrNoAdvance, __LINE__);
  return 0;
}

int32_t SCPEncapsulator::SetPageFormat(DeviceContext* context, PUBLICPAGEDATA* page, uint16_t, uint16_t,
                                       uint32_t page_value) {
  // One format serves a whole device page. The back of a booklet sheet and the later pages of a
  // banner stop here, until FinishPageData clears the flag.
  if (formatDone_) return 0;
  if (!context || !page) return -4;
  formatDone_ = 1;
  pageSetUp_ = 1;
  // PickAndKick passes pageData_ itself, which needs no copy. The copy kept here is what it uses
  // later.
  if (&pageData_ != page) pageData_ = *page;

  // The rows of the page's paper moves.
  const PUBLICPAGEDATA* current = context->pageData ? context->pageData : page;
  const uint8_t* mode = current->printMode.bytes;
  // Offset 46 holds the number of 10-byte entries that start at offset 48. The loop takes the
  // first whose leading 32 bits are not zero, and stops at the end of the buffer even if the
  // number claims more.
  const uint16_t entries = U16(mode + 46);
  const uint8_t* colour = nullptr;
  for (size_t i = 0; i < entries && 48 + (i + 1) * 10 <= sizeof current->printMode.bytes; ++i)
    if (U32(mode + 48 + i * 10) != 0) {
      colour = mode + 48 + i * 10;
      break;
    }
  if (colour && U16(colour + 8) != 0) {
    rowResolution_ = static_cast<uint16_t>(page_value);
  } else {
    // On a page turned by 90 or 270 degrees the rows follow the other axis. With a black X
    // resolution of 1200 and Y of 600, an angle of 90 gives 1200 rows and an angle of 0 gives 600.
    const uint16_t angle = current->orientation == 1 ? current->sheet.portraitAngle : current->sheet.landscapeAngle;
    rowResolution_ = (angle == 90 || angle == 270) ? current->blackXRes : current->blackYRes;
  }

  PAPERFORMAT paper{};
  int32_t status =
      caps_->GetPaperFormat(&paper, page->paperIndex, 2400, 2400, 1, page->customWidth, page->customHeight);
  if (status < 0) return status;

  SCPPageFormat format;
  format.paper_code = PrinterPaperCode(page->paperSize);
  // The paper was asked for at 2400 in both directions, so sizes and margins here share the unit
  // of AdvanceRows distances.
  format.x_resolution = format.y_resolution = 2400;
  format.paper_height = paper.height;
  format.paper_width = paper.width;
  format.left_margin = paper.left;
  format.right_margin = paper.right;
  format.top_margin = paper.top;
  format.bottom_margin = paper.bottom;
  format.page_word_flag = page->pageWord24 == 4 ? 1 : 0;
  format.media_flag = page->media & kMediaOneSheet;
  if (context->layoutMode == kLayoutBooklet) {
    // The front side starts at the bottom margin, and twice that margin is kept for TopOfPage to
    // skip before the back side. A bottom margin of 300 gives an offset of 600, or 150 blank rows
    // at a row resolution of 600.
    format.top_margin = paper.bottom;
    backSideOffset_ = 2 * paper.bottom;
  }

  uint32_t media_class = 0;
  CCMapMedia(page->media, &media_class);

  const uint32_t page_flags = encapData_.value[4];
  if (pagesStarted_ == 1 && localPort_ && (page_flags & kSpecialMediaBlock) && context->duplexMode == 1 &&
      IsSpecialPaper(page->media, page->paperSize))
    SendBlockCommand(context, kBlockSpecialMedia, 0);

  if (pagesStarted_ >= 2 && localPort_ && (page->media & kMediaOneSheet)) {
    // The event stands in the list just for the time of the wait: added before it so that a status
    // monitor can find and answer it, and deleted after it so that the next page starts without
    // it.
    status = AddEvent(kEventOneSheet);
    if (status < 0) return status;
    AwaitAnswer(context, kEventOneSheet);
    status = DeleteEvent(kEventOneSheet);
    if (status < 0) return status;
  }

  const uint16_t quality = page->quality;
  if (quality == 1) {
    // onePass_ outlives this call: the rows and blank rows that follow are sent with it. Quality 0
    // or 2, or a printer without the flag, leaves it as it was.
    if (page_flags & kQualityOneIsOnePass) onePass_ = page->notMirrored != 0 ? 1 : 0;
  } else if (quality != 0 && quality != 2) {
    return Logged(kDEErrQuality, __LINE__);
  }
  if (!device_) return kDEErrNoIO;
  return device_->StartPage(format, static_cast<int32_t>(media_class), quality, onePass_, 0);
}

int32_t SCPEncapsulator::FinishPageData(DeviceContext* context) {
  const uint16_t layout = context ? context->layoutMode : 0;
  // With 2 copies of 3 pages, the calls for pages 1 to 5 leave the device page open and the sixth
  // ends it. A layout other than 0 implies a context, so it can be read here.
  if (layout == kLayoutBanner && pagesStarted_ < uint32_t{context->copyCount} * context->pageCount) return 0;
  if (layout == kLayoutBooklet && (pagesStarted_ & 1)) return 0;
  const int32_t status = device_ ? device_->EndPage() : 0;
  // Clearing both flags makes the next device page send its graphics mode and format again, even
  // when they are equal to the last ones.
  modeSent_ = 0;
  formatDone_ = 0;
  // A page whose rows could not all be stored ends with that failure.
  return status < 0 ? status : 0;
}

int32_t SCPEncapsulator::PickAndKick(DeviceContext* context) {
  if (!pageSetUp_) return 0;
  // If the last device page was finished, this starts a new one from the kept page data and ends
  // it without rows. If one is still open, its format is already done and the call below just ends
  // it.
  int32_t status = SetPageFormat(context, &pageData_, 0, 0, 0);
  if (status >= 0) status = FinishPageData(context);
  return status;
}

int32_t SCPEncapsulator::SetGraphicsMode(DeviceContext*, PUBLICPAGEDATA* page, const uint8_t* mode, uint32_t) {
  if (!mode) return -4;
  // A repeated mode within one device page is sent once. The caller's record must hold at least
  // the 50 bytes compared and copied here.
  if (modeSent_ && std::memcmp(lastMode_, mode, sizeof lastMode_) == 0) return 0;
  modeSent_ = 1;
  std::memcpy(lastMode_, mode, sizeof lastMode_);

  const uint16_t planes = U16(mode);
  uint16_t black_x = U16(mode + 2), black_y = U16(mode + 4);
  uint32_t black_depth = U32(mode + 6);
  const uint16_t colour_x = U16(mode + 10), colour_y = U16(mode + 12);
  const uint32_t colour_depth = U32(mode + 14);
  if (planes == 3) {
    black_x = colour_x;
    black_depth = colour_depth;
  }

  RasterFormat record;
  // Type 0 is black alone, 1 colour alone and 2 both. Another plane count is sent as type 0 with
  // the fields left at their defaults, as known guards both blocks below.
  record.type = planes == 1 ? 0 : planes == 3 ? 1 : planes == 4 ? 2 : 0;
  const bool known = planes == 1 || planes == 3 || planes == 4;
  if (known && record.type != 1) {
    record.black_x = black_x;
    record.black_y = black_y;
    record.black_bits = BlackDepthCode(black_depth);
  }
  if (known && record.type != 0) {
    const uint32_t flags = page ? U32(page->printMode.bytes + 110) : 0;
    // This flag of the page's print mode replaces the horizontal colour resolution, so a record
    // asking for 1200 goes out as 600. The vertical one is kept.
    record.colour_x = (flags & 0x400) ? 600 : colour_x;
    record.colour_y = colour_y;
    record.colour_bits = ColourDepthCode(colour_depth);
  }
  if (device_) device_->SetGraphicsMode(record);
  return 0;
}

// --- Rows ----------------------------------------------------------------

int32_t SCPEncapsulator::StartRasterRow(DeviceContext*, uint16_t planes, uint16_t, int16_t* row_value,
                                        uint32_t row_flags) {
  // A missing row value means the same as -1: a blank row with no planes to follow, passed to the
  // device at once.
  lastPlane_ = row_value ? *row_value : -1;
  rowFlags_ = row_flags;
  if (lastPlane_ == -1) {
    const int32_t status = device_ ? device_->BlankRows(1, onePass_) : 0;
    if (status < 0) return status;
  } else {
    // Empties the slots so that a plane not delivered for this row goes out empty, not with the
    // previous row's pointer.
    for (uint16_t i = 0; i < planes && i < 12; ++i) planes_[i] = RowSlot{};
  }
  return IsAborted() ? -6 : 0;
}

int32_t SCPEncapsulator::SendRasterPlane(DeviceContext*, const uint8_t* bytes, uint32_t count, uint32_t dirty,
                                         uint16_t plane) {
  if (plane >= 12 || (!bytes && count)) return -4;
  // A slot keeps its length and positions in 16 bits.
  if (count > 0xFFFF) return -14;
  uint8_t* row = const_cast<uint8_t*>(bytes);
  // The band renderer hands its own row buffers; they are changed in place
  // as the renderer expects.
  if (rowFlags_ & kRowFlagInvert) CSFlipMemory(row, row, count);
  if (rowFlags_ & kRowFlagMirror) {
    THTPlane p{row, static_cast<uint16_t>(count), 0, static_cast<uint16_t>(count), 1};
    CVPlaneMirror(&p);
  }
  RowSlot& slot = planes_[plane];
  slot.data = row;
  slot.length = static_cast<uint16_t>(count);
  slot.first = 0;
  slot.count = 0;
  // Trims zero bytes from both ends, after the flips, as the positions must fit the row as sent.
  // For 00 00 5A 00 7F 00, first is 2 and count is 3, inner zero included. A row of zeros, or one
  // the caller calls not dirty, keeps count 0.
  if (dirty != 0) {
    uint32_t first = 0;
    while (first < count && row[first] == 0) ++first;
    if (first < count) {
      uint32_t last = count;
      while (last > first && row[last - 1] == 0) --last;
      slot.first = static_cast<uint16_t>(first);
      slot.count = static_cast<uint16_t>(last - first);
    }
  }
  // The last plane triggers the row, so it must arrive after the others. The slots hold pointers
  // and not copies: the buffers of the earlier planes must stay valid until this call.
  if (static_cast<int16_t>(plane) == lastPlane_ && device_) {
    const int32_t status =
        device_->SendRow(std::span<const RowSlot>(planes_, static_cast<size_t>(lastPlane_) + 1), onePass_);
    if (status < 0) return status;
  }
  return IsAborted() ? -6 : 0;
}

// --- Block commands and messages -----------------------------------------

int32_t SCPEncapsulator::SendBlockCommand(DeviceContext* context, uint32_t code, uint32_t) {
  // Such pages get no block command, and the caller sees success.
  if (context && context->pageData && context->pageData->pageWord24 == 4) return 0;
  uint8_t option = 0;
  // Tested before the switch because this code would match there too: 0x20210080 masked with
  // 0x0FF00000 is 0x200000, which would give 0x80 in place of 0xF0.
  if (code == kBlockSpecialMedia) {
    option = 0xF0;
  } else {
    switch (code & 0x0FF00000) {
      case 0x100000: option = 0x20; break;
      case 0x200000: option = 0x80; break;
      case 0x300000: option = 0x40; break;
      default: option = 0; break;
    }
  }
  if (!device_) return kDEErrNoIO;
  const int32_t status = device_->SetBlockOption(option);
  if (status != 0) return status;
  // The text is stored once the device has taken the option, so a refused command leaves the old
  // message. The special-media block reads "20210080".
  std::lock_guard<std::mutex> lock(blockLock_);
  std::snprintf(blockMessage_, sizeof blockMessage_, "%08lx", static_cast<unsigned long>(code));
  return 0;
}

void SCPEncapsulator::ClearBlockMessage() {
  std::lock_guard<std::mutex> lock(blockLock_);
  std::memset(blockMessage_, 0, sizeof blockMessage_);
}

int32_t SCPEncapsulator::GetBlockMessage(char* text) {
  std::lock_guard<std::mutex> lock(blockLock_);
  // The caller's buffer must hold all 20 bytes. A null pointer just asks whether there is a
  // message: 1 for yes, 0 for none.
  if (text) std::memcpy(text, blockMessage_, sizeof blockMessage_);
  for (char c : blockMessage_)
    if (c != 0) return 1;
  return 0;
}

int32_t SCPEncapsulator::SetBlockMessage(const char* text) {
  std::lock_guard<std::mutex> lock(blockLock_);
  std::memset(blockMessage_, 0, sizeof blockMessage_);
  // At most 19 characters are copied, so the cleared last byte always ends the text. A null text
  // empties the message.
  if (text) std::memcpy(blockMessage_, text, strnlen(text, sizeof blockMessage_ - 1));
  return 0;
}

// --- Event windows -------------------------------------------------------

int32_t SCPEncapsulator::RegisterEventMessage(EVENT_TYPE, DEWindow window, uint32_t message) {
  std::lock_guard<std::recursive_mutex> lock(EventLock());
  // The first registration stays until it is removed; a further one changes nothing and still
  // returns 0.
  if (windowRegistered_) return 0;
  eventWindow_ = window;
  eventMessage_ = static_cast<uint16_t>(message);
  windowRegistered_ = 1;
  Events().SetClientWindow(static_cast<uint32_t>(window), static_cast<uint16_t>(message));
  return 0;
}

int32_t SCPEncapsulator::UnregisterEventMessage(EVENT_TYPE, DEWindow) {
  std::lock_guard<std::recursive_mutex> lock(EventLock());
  if (!windowRegistered_) return 0;
  windowRegistered_ = 0;
  eventWindow_ = 0;
  eventMessage_ = 0;
  Events().SetClientWindow(0, 0);
  return 0;
}

int32_t SCPEncapsulator::SetEventClientHwnd(DEWindow window) {
  // Changes just the window that StartPage posts to. The client window of the event list stays as
  // RegisterEventMessage set it.
  eventWindow_ = window;
  return 0;
}

// --- Raw frames ----------------------------------------------------------

void SCPEncapsulator::ReleaseRawBuffer() {
  raw_.reset();
  rawFilled_ = rawExpected_ = 0;
  rawHeaderComplete_ = false;
}

int32_t SCPEncapsulator::SendFrame(const uint8_t* frame, uint32_t length) {
  // Without I/O or after an abort the frame is swallowed as a success, so ReceiveRaw goes on
  // consuming the stream and keeps its place in it.
  if (!io_ || io_->IsAborted()) return 0;
  PumpMessages(kPumpRemove);
  // Callers pass a whole frame of at least 4 bytes. Its second byte picks the road, 0 for data and
  // anything else for a command, and the 4-byte header is not sent on.
  const uint8_t type = frame[1];
  const uint8_t* payload = frame + 4;
  const uint32_t size = length - 4;
  return type == 0 ? io_->SendDataAbortable(payload, size) : io_->SendCommand(payload, size);
}

int32_t SCPEncapsulator::ReceiveRaw(DeviceContext*, const uint8_t* bytes, uint32_t count) {
  if (!bytes && count) return -4;
  if (!raw_) {
    raw_.reset(new (std::nothrow) uint8_t[kRawFrameBufferSize]);
    if (!raw_) return -3;
    rawFilled_ = rawExpected_ = 0;
    rawHeaderComplete_ = false;
  }
  uint32_t pos = 0;
  // The pending frame: its header first.
  if (!rawHeaderComplete_) {
    while (rawFilled_ < 4 && pos < count) raw_[rawFilled_++] = bytes[pos++];
    // Checked as soon as there is one byte, so a stream that does not start with a frame is
    // refused without waiting for a full header.
    if (rawFilled_ > 0 && raw_[0] != '$') {
      ReleaseRawBuffer();
      return -14;
    }
    if (rawFilled_ < 4) return 0;
    // The length is stored high byte first and does not count the header: bytes 24 00 01 00
    // announce 256 payload bytes, a frame of 260.
    rawExpected_ = ((uint32_t{raw_[2]} << 8) | raw_[3]) + 4;
    // A declared length that no frame of the system has is refused whole.
    if (rawExpected_ > kRawFrameBufferSize) {
      ReleaseRawBuffer();
      return -14;
    }
    rawHeaderComplete_ = true;
  }
  const uint32_t rest = count - pos;
  // The frame is still short, so all the input is kept. The sum stays below rawExpected_, which
  // was checked against the buffer size.
  if (rawFilled_ + rest < rawExpected_) {
    std::memcpy(raw_.get() + rawFilled_, bytes + pos, rest);
    rawFilled_ += rest;
    return 0;
  }
  const uint32_t need = rawExpected_ - rawFilled_;
  std::memcpy(raw_.get() + rawFilled_, bytes + pos, need);
  pos += need;
  int32_t result = SendFrame(raw_.get(), rawExpected_);
  rawFilled_ = rawExpected_ = 0;
  rawHeaderComplete_ = false;

  // Whole frames that follow.
  while (count - pos >= 4 && bytes[pos] == '$') {
    // Frames that lie whole in the input are sent from it directly, without passing through the
    // buffer.
    const uint32_t length = ((uint32_t{bytes[pos + 2]} << 8) | bytes[pos + 3]) + 4;
    if (length > kRawFrameBufferSize) {
      ReleaseRawBuffer();
      return -14;
    }
    if (count - pos < length) break;
    result = SendFrame(bytes + pos, length);
    pos += length;
  }
  // A partial frame waits for the next call; anything else is dropped.
  if (pos < count && bytes[pos] == '$') {
    const uint32_t left = count - pos;
    // The rest fits: it is either shorter than a header or shorter than a frame whose length the
    // loop above has checked.
    std::memcpy(raw_.get(), bytes + pos, left);
    rawFilled_ = left;
    if (left >= 4) {
      rawExpected_ = ((uint32_t{bytes[pos + 2]} << 8) | bytes[pos + 3]) + 4;
      rawHeaderComplete_ = true;
    }
  } else {
    // Input that ends exactly on a frame boundary comes here too; the buffer is freed and the next
    // call allocates it again.
    ReleaseRawBuffer();
  }
  // With several frames in one call, this is the status of the last one sent.
  return result;
}

int32_t SCPEncapsulator::SendData(const uint8_t* bytes, uint32_t count) {
  // Goes straight to the I/O manager, with no frame header expected and no part for the device.
  return io_ ? io_->WriteData(bytes, count) : kDEErrNoIO;
}
