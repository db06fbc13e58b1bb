/*
 * Turns the rows of one page at a time into sweep records. StartPage builds the page's store,
 * sender and mode, SetGraphicsMode selects the format and makes the store's rings, and AddRow then
 * fills them. FlushSweeps pulls finished sweeps out of the mode and passes them to the sender
 * until EndPage drops all three objects. Mode and sender are created with plain pointers to the
 * store, so they must be gone before it is. The pen layout and the aborted flag outlast a page:
 * StartPage leaves the flag alone, and rows stay blocked until ClearAborted.
 */
#include "engine/device/raster_sweeper.h"

#include <algorithm>

#include "engine/device/plane_source.h"
#include "engine/device/print_mode_table.h"
#include "engine/device/raster_store.h"
#include "engine/device/scp_protocol.h"
#include "engine/device/sweep_record.h"
#include "engine/device/sweep_sender.h"

namespace {

// Only the plain write-only link reserves the black pen's first nozzles and
// has no alignment values of its own.
bool WriteOnlyLink(const PrintModeTable* table) {
  IOManBase* io = table != nullptr ? table->io() : nullptr;
  return io != nullptr && !io->SupportsReplies() && !io->SupportsStatusReports() && io->IsWriteOnly();
}

}  // namespace

RasterSweeper::RasterSweeper(PrintModeTable* table, uint16_t x_resolution, uint16_t y_resolution,
                             SCPProtocol* protocol)
    : pen_layout_(std::make_unique<PenLayout>()),
      table_(table),
      protocol_(protocol),
      x_resolution_(x_resolution),
      y_resolution_(y_resolution) {
  // The zeros stand when there is no protocol to ask. Only the second byte reaches the layout,
  // read as signed: 0xFE becomes -2.
  uint8_t alignment[2] = {0, 0};
  int8_t shift = 0;
  if (protocol_ != nullptr) {
    protocol_->GetAlignment(alignment);
    protocol_->GetSweepShift(&shift);
  }
  if (WriteOnlyLink(table_)) alignment[0] = alignment[1] = 0;
  pen_layout_->SetAlignment(static_cast<int8_t>(alignment[1]), shift);
}

RasterSweeper::~RasterSweeper() {
  // The sender's queued records and the mode both read the store.
  sweep_mode_.reset();
  sweep_sender_.reset();
  raster_store_.reset();
}

// A page whose mode, format or machine is missing drops its rows: stored
// rows that no machine takes would only fill the rings and stall the page.
bool RasterSweeper::Ready() const {
  return raster_store_ && sweep_mode_ && sweep_mode_->Selected() != nullptr &&
         sweep_mode_->Selected()->machine != nullptr;
}

void RasterSweeper::StartPage(const SCPPageFormat& format, int32_t media_class, int32_t quality, int32_t one_pass,
                              uint32_t option) {
  // A page started over an unfinished one replaces it.
  sweep_mode_.reset();
  // Must precede the assignment to raster_store_ below, which destroys the old store.
  sweep_sender_.reset();
  const int32_t link_kind = WriteOnlyLink(table_) ? kLinkWriteOnly : kLinkWithReplies;
  raster_store_ = table_->CreateRasterStore();
  sweep_sender_ = table_->CreateSweepSender(raster_store_.get(), pen_layout_.get(), protocol_, format, media_class,
                                            quality);
  // No caller asks for the page's own plane sources (option bit 0x1).
  no_plane_sources_ = 1;
  for (auto& source : plane_sources_) source.reset();
  if (sweep_sender_) sweep_sender_->PageStart(media_class);
  if (protocol_ != nullptr) protocol_->SetProgress(0);

  // Scales margins from the page's resolution down to 600 dpi: at 1200 the unit is 2 and a left
  // margin of 300 becomes 150. Below 600 the quotient is 0, so it is raised to 1 to keep the
  // divisions valid.
  const uint16_t x_unit = std::max<uint16_t>(1, static_cast<uint16_t>(format.x_resolution / 600));
  const uint16_t y_unit = std::max<uint16_t>(1, static_cast<uint16_t>(format.y_resolution / 600));
  pen_layout_->SetMargins(static_cast<uint16_t>(format.left_margin / x_unit), format.top_margin / y_unit);

  sweep_mode_ = table_->Lookup(media_class, quality, format.Values(), one_pass != 0, option, link_kind,
                               raster_store_.get(), pen_layout_.get());
  raster_store_->SetPageComplete(false);
  raster_store_->ResetRows();
  row_counter_ = 0;
  polls_ = 0;
}

// The format is selected first because the lists, the row ratio and the layout are then read from
// the mode. Until a selection succeeds, Ready() is false and AddRow drops its rows.
int32_t RasterSweeper::SetGraphicsMode(const RasterFormat& mode) {
  if (!sweep_mode_ || !raster_store_) return 0;
  if (!sweep_mode_->SelectFormat(mode)) return 0;
  raster_store_->Configure(sweep_mode_->ListA(), sweep_mode_->ListB(), sweep_mode_->RowRatio());
  const StoreLayout* layout = sweep_mode_->Layout();
  return layout != nullptr ? raster_store_->AllocateRings(*layout) : 0;
}

// A dropped row answers 0 just like a stored one; only the store's own negative status is passed
// on, and such a row is not counted towards the next poll.
int32_t RasterSweeper::AddRow(std::span<const RowSlot> slots, int32_t) {
  if (aborted_ || !Ready()) return 0;
  const int32_t status = raster_store_->AddRow(slots);
  if (status < 0) return status;
  if (++row_counter_ >= kPollRows) {
    FlushSweeps();
    row_counter_ = 0;
  }
  return 0;
}

// Blank rows take the normal AddRow path, so they count towards polls too. An abort ends the loop
// with 0, not with an error.
int32_t RasterSweeper::BlankRows(uint32_t count, int32_t one_pass) {
  const RowSlot empty[8] = {};
  const auto n = static_cast<uint16_t>(count);
  for (uint32_t i = 0; i < n && !aborted_; ++i) {
    const int32_t status = AddRow(empty, one_pass);
    if (status < 0) return status;
  }
  return 0;
}

void RasterSweeper::FlushSweeps() {
  if (aborted_ || !no_plane_sources_ || !Ready() || !sweep_sender_) return;
  ++polls_;
  // Progress is reported in 300-dpi rows: with a y resolution of 600 the unit is 2, so paper
  // position 1200 is reported as 600.
  const uint32_t unit = std::max<uint32_t>(1, y_resolution_ / 300);
  while (std::unique_ptr<SweepRecord> record = sweep_mode_->NextSweep(*raster_store_, *pen_layout_)) {
    // Summarized before the record is moved to the sender, after which it can no longer be read
    // here.
    const SweepSummary summary = record->Summarize();
    if (!summary.IsEmpty() && protocol_ != nullptr)
      protocol_->SetProgress(static_cast<uint32_t>(summary.paper_position) / unit);
    sweep_sender_->AddSweep(std::move(record));
    if (aborted_) return;
  }
}

void RasterSweeper::EndPage() {
  // Marked complete before the last flush, so that this poll sees a finished page instead of one
  // still expecting rows.
  if (raster_store_) raster_store_->SetPageComplete(true);
  FlushSweeps();
  if (sweep_sender_) sweep_sender_->PageEnd();
  sweep_mode_.reset();
  sweep_sender_.reset();
  raster_store_.reset();
  for (auto& source : plane_sources_) source.reset();
}

int32_t RasterSweeper::Abort() {
  // Set first, so a FlushSweeps loop stops after the sweep it is handing over. The page's objects
  // stay alive until EndPage or the next StartPage.
  aborted_ = 1;
  if (raster_store_) raster_store_->Abort();
  if (sweep_sender_) {
    sweep_sender_->Abort();
    return 0;
  }
  return 1;
}
