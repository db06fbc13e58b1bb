#include "engine/device/scp_device.h"

#include <new>

#include "engine/device/raster_store.h"
#include "engine/device/raster_sweeper.h"
#include "monitor/tlx_error.h"

namespace {

std::unique_ptr<SCPProtocol> ProtocolFor(IOManBase* io) {
  if (io == nullptr) return nullptr;
  if (io->SupportsReplies()) return std::unique_ptr<SCPProtocol>(new (std::nothrow) SCPReplyProtocol(io));
  if (io->IsWriteOnly()) return std::unique_ptr<SCPProtocol>(new (std::nothrow) SCPWriteOnlyProtocol(io));
  if (io->SupportsStatusReports()) return std::unique_ptr<SCPProtocol>(new (std::nothrow) SCPStatusProtocol(io));
  return nullptr;
}

// Four groups (d - 5, d, d + w): the first with d = 45, the others with the
// media's c.
void ModeParameters(int32_t media_class, uint8_t bytes[12]) {
  const bool heavy = media_class == 3 || (media_class >= 5 && media_class <= 8);
  const uint8_t c = heavy ? 61 : 46;
  const uint8_t w = heavy ? 10 : 20;
  for (int group = 0; group < 4; ++group) {
    const uint8_t d = group == 0 ? 45 : c;
    bytes[3 * group] = static_cast<uint8_t>(d - 5);
    bytes[3 * group + 1] = d;
    bytes[3 * group + 2] = static_cast<uint8_t>(d + w);
  }
}

}  // namespace

SCPJobController::SCPJobController(IOManBase* io, int32_t* status) : table_(io) {
  protocol_ = ProtocolFor(io);
  if (!protocol_) {
    if (status != nullptr) *status = 0;
    return;
  }
  protocol_->Attach();
  sweeper_.reset(new (std::nothrow) RasterSweeper(&table_, 600, 600, protocol_.get()));
  io_ = io;
  if (status != nullptr) *status = sweeper_ ? 1 : 0;
}

SCPJobController::~SCPJobController() {
  sweeper_.reset();
  if (protocol_) protocol_->Detach();
  protocol_.reset();
}

bool SCPJobController::WriteOnly() const {
  return io_ != nullptr && !io_->SupportsReplies() && !io_->SupportsStatusReports() && io_->IsWriteOnly();
}

int32_t SCPJobController::StartJob() {
  if (!protocol_) return 0;
  job_open_ = 1;
  aborted_ = 0;
  banner_ = 0;
  sweeper_->ClearAborted();
  return protocol_->StartJob();
}

int32_t SCPJobController::EndJob() {
  if (!protocol_) return 0;
  banner_ = 0;
  job_open_ = 0;
  return protocol_->EndJob();
}

int32_t SCPJobController::StartPage(const SCPPageFormat& format, int32_t media_class, int32_t quality,
                                    int32_t one_pass, uint32_t option) {
  if (!protocol_) return 0;
  // A page started over an unfinished one: the open page is ended first,
  // so the sheet leaves the printer before the next one is loaded.
  if (page_open_) EndPage();
  SCPPageFormat page = format;
  // Per page: a banner page of a job does not make the job's later pages
  // keep their first mode.
  banner_ = IsBannerPaper(page.paper_code) ? 1 : 0;
  if (banner_) page.paper_height *= 50;
  uint8_t parameters[12];
  ModeParameters(media_class, parameters);
  protocol_->SendModeParameters(parameters);
  page_open_ = 1;
  mode_set_ = 0;
  page_failure_ = 0;
  sweeper_->StartPage(page, media_class, quality, one_pass, option);
  return protocol_->StartPage();
}

int32_t SCPJobController::EndPage() {
  if (!protocol_) return 0;
  if (aborted_ && !page_open_) return page_failure_;
  page_open_ = 0;
  sweeper_->EndPage();
  const int32_t status = protocol_->EndPage();
  return page_failure_ != 0 ? page_failure_ : status;
}

int32_t SCPJobController::SetGraphicsMode(const RasterFormat& mode) {
  if (!protocol_) return 0;
  // A banner page keeps its first mode: its later bands must not restart
  // the page's rings.
  if (banner_ && mode_set_) return 1;
  mode_set_ = 1;
  return sweeper_->SetGraphicsMode(mode);
}

// A row that the store gave up on leaves a page that cannot be completed:
// it is cancelled on the printer, and the failure is answered for this row,
// every later row and the page end, never a truncated page as printed.
int32_t SCPJobController::RowStatus(int32_t status) {
  if (status >= 0 || status == kRasterStoreCancelled) return 0;
  page_failure_ = status;
  TlxLogInternalError(status, u"scpdev", static_cast<uint16_t>(__LINE__));
  AbortPage();
  return status;
}

int32_t SCPJobController::SendRow(std::span<const RowSlot> slots, int32_t one_pass) {
  if (!protocol_) return 0;
  if (aborted_) return page_failure_;
  return RowStatus(sweeper_->AddRow(slots, one_pass));
}

int32_t SCPJobController::BlankRows(uint32_t count, int32_t one_pass) {
  if (!protocol_) return 0;
  if (aborted_) return page_failure_;
  return RowStatus(sweeper_->BlankRows(count, one_pass));
}

void SCPJobController::AbortPage() {
  if (!protocol_) return;
  aborted_ = 1;
  if (sweeper_->Abort() != 0) {
    // Nothing in flight: stop the link, cancel, drop the page and eject.
    io_->Abort();
    protocol_->SendCancelSequence();
    protocol_->SendPageAbortCode(15);
    protocol_->SendEject();
  } else {
    // The sender stopped its own traffic already.
    protocol_->SendCancelSequence();
  }
}

int32_t SCPJobController::SetBlockOption(uint8_t option) {
  if (!protocol_) return kSCPBlockOptionNoLink;
  if (option != 0x20 && option != 0x40 && option != 0x80 && option != 0xF0) option = 0;
  if (io_->SupportsReplies() || io_->SupportsStatusReports()) return kSCPBlockOptionNotWriteOnly;
  if (!io_->IsWriteOnly()) return kSCPBlockOptionNoLink;
  protocol_->SendFiller();
  protocol_->SetOption(2, option);
  protocol_->SendPurge();
  protocol_->SendFiller();
  protocol_->SetOption(2, 0);
  return 0;
}

int32_t SCPJobController::SetMaintenanceLevel(uint32_t level) {
  return protocol_ ? protocol_->SetMaintenanceLevel(level) : 0;
}

void SCPJobController::SetAlignment(int32_t, int8_t horizontal, int8_t vertical) {
  if (!protocol_) return;
  const auto x = static_cast<int8_t>(horizontal / -12);
  const auto y = static_cast<int8_t>(vertical / -12);
  protocol_->SetPenAlignment(x, y);
  PenLayout& layout = sweeper_->pen_layout();
  layout.SetAlignment(WriteOnly() ? 0 : y, layout.column1_horizontal());
}

int32_t SCPJobController::GetPageAlignment(uint8_t alignment[2]) {
  if (!protocol_) {
    alignment[0] = alignment[1] = 0;
    return 0;
  }
  return protocol_->GetPageAlignment(alignment);
}

uint32_t SCPJobController::GetBufferSizeK() { return protocol_ ? protocol_->GetBufferSizeK() : 0; }

int32_t SCPJobController::GetDeviceInfo(uint32_t info[10]) {
  if (!protocol_) {
    for (int i = 0; i < 10; ++i) info[i] = 0;
    return 0;
  }
  return protocol_->GetDeviceInfo(info);
}

void SCPJobController::SetProgress(uint32_t value) {
  if (protocol_) protocol_->SetProgress(value);
}

int32_t SCPJobController::Echo(uint32_t count, const uint8_t* bytes, uint32_t byte_count) {
  return protocol_ ? protocol_->Echo(count, bytes, byte_count) : 0;
}

uint32_t SCPJobController::WatchStatusBits(uint32_t mask1, uint32_t mask2) {
  if (!protocol_) return 0;
  protocol_->WatchStatusBits(mask1, mask2);
  return protocol_->status_mask2();
}

uint32_t SCPJobController::UnwatchStatusBits(uint32_t mask1, uint32_t mask2) {
  if (!protocol_) return 0;
  protocol_->UnwatchStatusBits(mask1, mask2);
  return protocol_->status_mask2();
}

void SCPJobController::SetStatusCallback(SCPStatusCallback callback, void* context) {
  if (protocol_) protocol_->SetStatusCallback(callback, context);
}

SCPDevice::SCPDevice(IOManBase* io, uint32_t, uint32_t, int32_t* status) {
  int32_t ok = 0;
  controller_ = std::make_unique<SCPJobController>(io, &ok);
  if (status != nullptr) *status = controller_ && ok == 1 ? 1 : 0;
}

SCPDevice::~SCPDevice() = default;

int32_t SCPDevice::QueryStatus(uint32_t status[3]) {
  SCPProtocol* protocol = controller_ ? controller_->protocol() : nullptr;
  if (protocol == nullptr) {
    status[0] = status[1] = status[2] = 0;
    return 0;
  }
  return protocol->QueryStatus(status);
}
