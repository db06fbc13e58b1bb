/*
 * Carries a page's queue of sweeps to the printer. Enqueue turns records into items, Produce
 * encodes the head item's columns into the channel's buffers, and FinishSweep sends the
 * print-sweep command once that data is complete. The channel calls back through MoreSweepData and
 * its continuation, and StartSend then chooses between more data and the command. A command also
 * describes the sweep after it, so a finished head is held back, where possible, until the next
 * sweep is queued or the page has ended. The abort flag stops the waits and the data.
 */
#include "engine/device/sweep_sender.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/device/message_pump.h"
#include "engine/device/plane_source.h"
#include "engine/device/raster_store.h"
#include "engine/device/scp_protocol.h"
#include "engine/device/sweep_pacing_estimator.h"
#include "engine/device/sweep_record.h"
#include "platform/win/clock.h"

namespace {

// How long the page end waits for a channel with writes pending, and the
// step of that wait (platform clock).
constexpr uint32_t kPageEndWaitMs = 180000;
constexpr uint32_t kPageEndWaitStepMs = 10;

// The pen_bits value in which pen 0 is the one pen set.
constexpr uint8_t kBlackOnly = 1;

bool IsHeavyMedia(int32_t media_class) {
  return media_class == 3 || (media_class >= 5 && media_class <= 8);
}

// Paper-move distances, grid rows.
uint16_t MoveDistance(const SCPPageFormat& f, int32_t quality) {
  return quality == 2 && (f.paper_code < 6 || f.paper_code > 9) ? 600 * 4 : 600 * 3;
}

uint16_t EndDistance(const SCPPageFormat& f, int32_t media_class) {
  if (f.paper_code >= 20 && f.paper_code <= 23) return 600 * 4;
  if ((f.paper_code <= 5 || f.paper_code == 27) && !IsHeavyMedia(media_class)) return 900;
  return 1500;
}

uint32_t SetBits(const uint8_t* bytes, uint32_t count) {
  uint32_t n = 0;
  uint32_t i = 0;
  // Eight bytes a count where the processor has no bit count of its own.
  for (; i + 8 <= count; i += 8) {
    // Copying into a word avoids a misaligned read, as bytes may start at any address.
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    n += static_cast<uint32_t>(std::popcount(word));
  }
  for (; i < count; ++i) n += static_cast<uint32_t>(std::popcount(bytes[i]));
  return n;
}

// A record splits only while some pen has more than one row.
bool Splittable(const SweepRecord& record) {
  // A single row goes whole into the earlier half, so cutting such a record again would not make
  // its data smaller. This test is what ends repeated splitting in CheckBuffer.
  for (const SweepPen& pen : record.pens())
    if (pen.rows.RowCount() > 1) return true;
  return false;
}

}  // namespace

void InkMonitor::StartSweep(uint32_t window_columns) {
  // total_ is left alone here: it runs on over several sweeps until TakeBlackOnlyBits clears it.
  window_dots_ = 0;
  peak_ = 0;
  columns_ = 0;
  window_columns_ = std::max<uint32_t>(1, window_columns);
}

void InkMonitor::CountColumn(const uint8_t* bytes, uint32_t count) {
  const uint32_t bits = SetBits(bytes, count);
  window_dots_ += bits;
  total_ += bits;
  // Windows follow each other without overlapping, and one left unfilled at the end of a sweep
  // does not reach peak_.
  if (++columns_ >= window_columns_) {
    peak_ = std::max(peak_, window_dots_ * 2);
    window_dots_ = 0;
    columns_ = 0;
  }
}

uint32_t InkMonitor::TakeBlackOnlyBits() {
  const uint32_t bits = total_;
  total_ = 0;
  return bits;
}

// Works out the limits and move distances that hold for the whole page. Without a protocol the
// buffer size is set to the largest 32-bit value, which in practice keeps sweeps from being split;
// a resolution of 0 becomes 600.
SweepSender::SweepSender(const Setup& s)
    : store_(s.store),
      layout_(s.layout),
      protocol_(s.protocol),
      io_(s.io),
      estimator_(s.estimator),
      format_(s.format),
      media_class_(s.media_class),
      quality_(s.quality),
      x_resolution_(s.x_resolution != 0 ? s.x_resolution : 600),
      move_value_(s.format.page_word_flag != 0 ? 4 : 1),
      move_distance_(MoveDistance(s.format, s.quality)),
      end_distance_(EndDistance(s.format, s.media_class)),
      buffer_size_(s.protocol != nullptr ? s.protocol->GetBufferSizeK() * 1024 : 0xFFFFFFFFu) {}

SweepSender::~SweepSender() {
  for (auto& item : queue_) item->Release();
}

bool SweepSender::WritePending() const { return io_ != nullptr && io_->IsWritePending() != 0; }

bool SweepSender::HeadIsSweep() const {
  const SweepItem* head = Head();
  return head != nullptr && head->kind() == kItemSweep;
}

void SweepSender::StartWrite() {
  // Hands the channel MoreSweepData as its source of data, with this object as the context that
  // the callbacks cast back.
  if (io_ != nullptr) io_->WriteFromProducer(MoreSweepData, this);
}

void SweepSender::SendPacket(int32_t built, const SCPPacket& packet) {
  // A packet goes out only if its builder answered 0.
  if (built == 0 && io_ != nullptr) io_->SendCommand(packet.buffer, packet.position);
}

void SweepSender::Enqueue(std::unique_ptr<SweepRecord> record) {
  if (!record) return;
  // The summary and the queue rule are read before the record is moved into its item.
  SweepSummary summary = record->Summarize();
  const int32_t rule = record->queue_rule();
  std::unique_ptr<SweepItem> item;
  if (summary.IsEmpty()) {
    item = SweepItem::EmptySweep(std::move(record));
  } else {
    // Whole data bytes: the span of each pen covers a multiple of 8 dots.
    for (uint8_t i = 0; i < summary.pen_count; ++i) {
      SweepPen& pen = summary.pens[i];
      if (pen.resolution == 0 || pen.resolution > x_resolution_) continue;
      const int32_t w = x_resolution_ / pen.resolution;
      // w is the width of one pen dot in grid dots. At 600 over 300, w is 2 and a byte spans 16;
      // edges 100 and 110 cover 12, so the left edge moves down 4 to 96.
      const int32_t b = ((w + pen.right - pen.left) & 0xFF) % (8 * w);
      if (b == 0) continue;
      // The span grows to the left, or to the right when the left edge would fall below 0.
      if (pen.left - (8 * w - b) >= 0)
        pen.left -= 8 * w - b;
      else
        pen.right += 8 * w - b;
    }
    if (estimator_ != nullptr) {
      if (!pacing_started_) {
        pacing_started_ = 1;
        estimator_->StartTiming();
      }
      // Only a sweep farther along the paper counts for pacing. Another pass at the same position,
      // such as the halves of a split sweep, does not tick the estimator again.
      if (summary.paper_position > last_position_) estimator_->OnSweep();
    }
    last_position_ = summary.paper_position;
    item = SweepItem::Sweep(std::move(record), summary, layout_, x_resolution_, move_value_, move_distance_);
    // Counts sweeps with ink alone; AddSweep, FinishSweep and PageEnd use it to tell whether
    // another sweep is to come.
    ++queued_sweeps_;
  }
  if (rule == kQueueFront)
    queue_.push_front(std::move(item));
  else
    queue_.push_back(std::move(item));
}

void SweepSender::DropFinishedLeading() {
  while (SweepItem* head = Head()) {
    if (head->kind() == kItemPageStart) {
      queue_.pop_front();
    } else if (head->kind() == kItemSweep && head->empty()) {
      // An empty sweep prints nothing, but its plane windows still have to go back to the store.
      if (head->record() != nullptr) head->record()->Consume(store_);
      head->Release();
      queue_.pop_front();
    } else {
      return;
    }
  }
}

void SweepSender::DropEmptyBehindHead() {
  while (queue_.size() >= 2 && queue_[1]->kind() == kItemSweep && queue_[1]->empty()) {
    // Works behind the head, which stays in place because its data is out and its command is still
    // owed.
    SweepItem& item = *queue_[1];
    if (item.record() != nullptr) item.record()->Consume(store_);
    item.Release();
    queue_.erase(queue_.begin() + 1);
  }
}

// Answers 1 when the queue holds nothing after the call, otherwise 0.
int32_t SweepSender::AddSweep(std::unique_ptr<SweepRecord> record) {
  Enqueue(std::move(record));
  if (queue_.empty()) return 1;
  if (!WritePending()) {
    DropFinishedLeading();
    const SweepItem* head = Head();
    if (head != nullptr && head->done()) {
      DropEmptyBehindHead();
      // A head whose data is complete waits here until there is a following sweep to describe in
      // its command, or the page has ended and none will come.
      if (queued_sweeps_ > 1 || page_ended_) StartSend();
    }
  }
  if (start_needed_) {
    DropFinishedLeading();
    if (queue_.empty()) return 1;
    // Cleared before the write starts, so later sweeps do not start the channel by this path
    // again.
    start_needed_ = 0;
    StartWrite();
  }
  return 0;
}

void SweepSender::Produce(uint8_t* buffer, uint32_t size, uint32_t* written, int32_t* done, IOContinuation* next) {
  *written = 0;
  *done = 1;
  if (aborted_) {
    // Takes back the continuation that MoreSweepData has just set.
    if (next != nullptr) *next = nullptr;
    return;
  }
  DropFinishedLeading();
  SweepItem* item = Head();
  // A finished head is not encoded twice: nothing is written, and the continuation goes on to its
  // command.
  if (item == nullptr || item->kind() != kItemSweep || item->done()) return;

  int32_t& direction = item->summary()->direction;
  // After a paper move there is no earlier sweep to measure a rule against, so an unresolved rule
  // becomes increasing. This has to come before FillCommand, which fixes the direction in the
  // geometry.
  if (last_command_ != kItemSweep && !item->started() && direction != kDirectionDecreasing &&
      direction != kDirectionIncreasing)
    direction = kDirectionIncreasing;
  // An item prepared by PrepareCommand already has its geometry. Filling it again would wipe the
  // delay that ComputeDelay may have stored in its command.
  if (item->geometry() == nullptr) item->FillCommand();
  SweepGeometry* geometry = item->geometry();
  if (geometry == nullptr) return;

  // Setup for the first buffer of a sweep; later calls go on from the column where the geometry
  // stands.
  if (!item->started()) {
    if (quality_ == 0) ApplyMaintenanceRule(*item);
    item->BindSources();
    const uint32_t res1 = geometry->slot(1).resolution;
    // Nineteen columns at a resolution of 600, and 19 / 2 = 9 at 300. The inner limits of 1 keep
    // both divisions from dividing by zero.
    monitor_.StartSweep(19 / std::max<uint32_t>(1, 600 / std::max<uint32_t>(1, res1)));
    item->set_started(true);
  }

  // The channel's buffer must hold the worst encoding of a column; the
  // buffer closes while that still fits.
  const uint32_t rows = static_cast<uint32_t>(std::min<int32_t>(item->largest_row_count(), column_.size() - 2));
  const uint32_t reserve = std::max(2 * rows, ColumnEncoder::MaxEncodedSize(rows + 2));
  if (size < reserve) return;
  const bool counting = media_class_ != 2 && quality_ != 2;
  for (;;) {
    int32_t column = 0;
    int32_t position = 0;
    const SweepGeometry::ColumnKind kind = geometry->NextColumn(&column, &position);
    if (kind == SweepGeometry::kFinished) break;
    uint32_t n = 0;
    const int32_t guard = item->guard(column);
    if (guard == kGuardLeading) column_[n++] = 0;
    const uint32_t count =
        static_cast<uint32_t>(std::min<int32_t>(item->column_window(column).RowCount(), column_.size() - 2));
    uint32_t made = 0;
    PlaneSourceBase* source = item->source(column);
    if (kind == SweepGeometry::kDataColumn && source != nullptr)
      made = source->Produce(position, std::span<uint8_t>(column_.data() + n, count));
    // Whatever the source did not make is sent as zeros, the whole column if it has no source or
    // is not a data column. The column thus keeps the length its ink record states.
    std::memset(column_.data() + n + made, 0, count - made);
    n += count;
    if (guard == kGuardTrailing) column_[n++] = 0;
    if (counting && column == 1) monitor_.CountColumn(column_.data(), n);
    *written += encoder_.Encode(column_.data(), n, buffer + *written);
    // Buffers end between columns, so the next call can begin with a whole one.
    if (size - *written < reserve) {
      *done = 0;
      break;
    }
  }

  // When this answers false the item has already been taken out of the queue and destroyed, so it
  // must not be touched again.
  if (!CheckBuffer(*item, written)) {
    *done = 1;
    if (next != nullptr) *next = nullptr;
    return;
  }
  item->command().data_length += *written;
  if (*done == 1) {
    if (item->record() != nullptr) item->record()->Consume(store_);
    if (item->command().pen_bits == kBlackOnly) monitor_.CountBlackOnlySweep();
    // The wait depends on the ink peak of the whole sweep and can be worked out only after its
    // last column.
    item->command().wait_ms = WaitAfter(*item);
    item->ReleaseSources();
    // Makes StartSend choose FinishSweep over another write.
    item->set_done(true);
    data_complete_ = 1;
  }
}

bool SweepSender::CheckBuffer(SweepItem& item, uint32_t* written) {
  const uint32_t sent = item.command().data_length;
  // The sum is taken in 64 bits so that it cannot wrap past a limit of 0xFFFFFFFF. A sweep that
  // cannot be split passes whatever its size.
  if (uint64_t{sent} + *written <= buffer_size_ || item.record() == nullptr || !Splittable(*item.record()))
    return true;
  *written = 0;
  // Part of the sweep is already out, so a marker with that byte count goes first; the halves then
  // send their data from the beginning.
  if (sent > 0) {
    SCPPacket p = SCPMakePacket(packet_.data(), kSCPSweepBufferSize);
    SendPacket(SCPBuildMarker(&p, sent, 1), p);
  }
  // Holds the item, and with it the record to be split, while the queue changes.
  std::unique_ptr<SweepItem> owned = std::move(queue_.front());
  queue_.pop_front();
  // The whole sweep leaves the count, because Enqueue counts each half with ink afresh.
  --queued_sweeps_;
  SweepRecord& record = *owned->record();
  const int32_t rule = owned->summary()->direction;
  // The first call answers the later rows and the second the earlier ones. Both are pushed to the
  // front in that order, so the earlier half ends up leading.
  std::unique_ptr<SweepRecord> later = record.Split(rule);
  std::unique_ptr<SweepRecord> earlier = record.Split(rule);
  later->set_queue_rule(kQueueFront);
  earlier->set_queue_rule(kQueueFront);
  Enqueue(std::move(later));
  Enqueue(std::move(earlier));
  owned->Release();
  owned.reset();
  StartWrite();
  if (!WritePending()) StartSend();
  return false;
}

void SweepSender::ApplyMaintenanceRule(const SweepItem& item) {
  if (item.command().pen_bits != kBlackOnly) {
    ++colour_sweeps_;
    return;
  }
  // Resets the level at the first black-only sweep after five or more colour sweeps; a black-only
  // sweep sooner than that just restarts the count.
  if (colour_sweeps_ >= 5 && protocol_ != nullptr) protocol_->SetMaintenanceLevel(0);
  colour_sweeps_ = 0;
}

uint32_t SweepSender::WaitAfter(const SweepItem& item) {
  if (format_.media_flag != 0 || quality_ == 2 || media_class_ == 2) return 0;
  if (media_class_ >= 5 && media_class_ <= 8) return 120000;
  if (item.command().pen_bits != kBlackOnly || item.summary() == nullptr || item.summary()->pen_count == 0) return 0;
  const SweepPen& pen = item.summary()->pens[0];
  const uint64_t step = std::max<int32_t>(1, pen.rows.step);
  // Short pens count as 32 rows, which keeps a few dense rows from giving a high density. The step
  // is multiplied in, so 100 rows at step 2 count as 200.
  const uint64_t rows = std::max<uint64_t>(32, (static_cast<uint64_t>(std::max(0, pen.rows.RowCount()))) * step);
  // The limit of 1 keeps the division below from dividing by zero. In whole numbers a coverage of
  // 25 scales the peak by 4, and one of 100, also used without a source, by 1.
  const uint64_t coverage = std::max<uint8_t>(1, pen.source != nullptr ? pen.source->Coverage() : 100);
  const uint64_t density = (100 / coverage) * monitor_.peak() * 100 / (rows * InkMonitor::kWindowWidth);
  // A density of 75 or more gives 30 seconds, 67 to 74 gives 22, and 55 to 66 gives 15.
  const uint32_t seconds = density > 74 ? 30 : density >= 67 ? 22 : density >= 55 ? 15 : 0;
  // Taking the bits clears the running total, so the long wait comes once per 315000 dots or more:
  // doubled, that is 630000, just over the limit. The longer of the two waits is used, here 45000
  // ms.
  const uint32_t extra = 2ull * monitor_.TakeBlackOnlyBits() > 629999 ? 45 : 0;
  return 1000 * std::max(seconds, extra);
}

void SweepSender::StartSend() {
  const SweepItem* head = Head();
  // Sends the command if the head's data is complete, and otherwise asks for data unless a write
  // is already under way.
  if (head != nullptr && head->kind() == kItemSweep && head->done())
    FinishSweep();
  else if (!WritePending())
    StartWrite();
}

void SweepSender::FinishSweep() {
  if (!HeadIsSweep()) return;
  // With the current sweep taken out, Head() answers the entry that follows it, which
  // PrepareCommand relies on.
  std::unique_ptr<SweepItem> current = std::move(queue_.front());
  queue_.pop_front();
  data_complete_ = 0;
  DropFinishedLeading();
  if (WritePending()) {
    // The current sweep is still in the count, so 2 means that a following one has arrived. This
    // wait happens only while a write is pending; otherwise the command goes out with what the
    // queue holds.
    while (queued_sweeps_ < 2 && !page_ended_) {
      if (aborted_) return;
      PumpMessages(kPumpRemove);
      DropFinishedLeading();
    }
    if (aborted_) return;
  }
  if (queued_sweeps_ > 0) --queued_sweeps_;
  // Choosing the next direction reads this sweep's speed and end positions, so Release has to wait
  // until after it.
  PrepareCommand(*current);
  current->FreeGeometry();
  SCPPacket p = SCPMakePacket(packet_.data(), kSCPSweepBufferSize);
  SendPacket(SCPBuildPrintSweep(&p, current->command(), current->inks()), p);
  current->Release();
  last_command_ = kItemSweep;
  // With no sweeps left on an ended page the end move is made here, and PageEnd sees it through
  // last_command_. Otherwise the next item's data is started.
  if (WritePending() && queued_sweeps_ == 0 && page_ended_)
    PaperMove(2);
  else
    StartWrite();
}

void SweepSender::PrepareCommand(SweepItem& current) {
  SweepItem* next = Head();
  // With nothing queued behind, the next-sweep fields keep the zeros from FillCommand.
  if (next == nullptr) return;
  if (next->kind() == kItemSweep && !next->empty()) {
    // The direction comes first because FillCommand builds the geometry from it. The delay comes
    // last, since it reads the next command's pens and may write a delay there that a fill would
    // clear.
    next->ChooseDirection(current);
    next->FillCommand();
    ComputeDelay(current, next);
    SCPSweepCommand& c = current.command();
    const SCPSweepCommand& n = next->command();
    c.next_direction = n.direction;
    c.next_pen_bits = n.pen_bits;
    c.next_paper_position = n.paper_position;
    c.next_start = n.start;
    c.next_end = n.end;
    c.next_speed = n.speed;
    c.next_move_distance = n.move_distance;
  } else {
    ComputeDelay(current, next);
  }
}

void SweepSender::ComputeDelay(SweepItem& current, SweepItem* next) {
  SCPSweepCommand& c = current.command();
  if (io_ == nullptr || io_->IsWriteOnly()) {
    c.delay_ms = 0;
    return;
  }
  // Asking for the estimate also adapts it and uses up the waiting time, even when no sweep
  // follows.
  const uint32_t estimate = estimator_ != nullptr ? estimator_->GetEstimate() : 0;
  if (next == nullptr || next->kind() != kItemSweep || next->empty()) {
    c.delay_ms = 0;
    return;
  }
  // A black-only sweep keeps the delay that the sweep before it may have stored.
  if (c.pen_bits != kBlackOnly) c.delay_ms = estimate;
  SCPSweepCommand& n = next->command();
  // A black sweep at the same paper position shares the delay: an estimate of 800 gives both
  // sweeps 400.
  if (n.pen_bits == kBlackOnly && n.paper_position == c.paper_position) {
    c.delay_ms = estimate >> 1;
    n.delay_ms = estimate >> 1;
  }
}

void SweepSender::PaperMove(uint8_t kind) {
  if (queue_.empty()) return;
  // The move uses up the entry at the head, so callers have to make sure it is the page item.
  queue_.front()->Release();
  queue_.pop_front();
  SCPPacket p = SCPMakePacket(packet_.data(), kSCPSweepBufferSize);
  SendPacket(SCPBuildPaperMove(&p, kind, static_cast<uint8_t>(move_value_), move_distance_), p);
  last_command_ = kind;
  // The end of a page takes a second move, over end_distance_. last_command_ stays 2, the value
  // PageEnd waits for.
  if (kind == 2) {
    p = SCPMakePacket(packet_.data(), kSCPSweepBufferSize);
    SendPacket(SCPBuildPaperMove(&p, 5, static_cast<uint8_t>(move_value_), end_distance_), p);
  }
}

void SweepSender::PageStart(int32_t) {
  queue_.push_back(SweepItem::PageItem(kItemPageStart));
  // The start move is made at once only if nothing is ahead; otherwise the item stays queued and
  // DropFinishedLeading removes it later.
  if (queue_.size() == 1) PaperMove(1);
}

void SweepSender::PageEnd() {
  queue_.push_back(SweepItem::PageItem(kItemPageEnd));
  // Set before the wait below, so that FinishSweep stops waiting for another sweep.
  page_ended_ = 1;
  if (WritePending()) {
    // Without a sweep there is no FinishSweep to make the end move, so it is made here.
    if (last_command_ == 1 && queued_sweeps_ == 0) PaperMove(2);
    const uint32_t start = win::GetTickCount();
    for (;;) {
      if (last_command_ == 2) return;
      // The unsigned difference stays right when the tick count wraps around.
      if (aborted_ || win::GetTickCount() - start >= kPageEndWaitMs) break;
      PumpMessages(kPumpRemove);
      if (last_command_ != 2) win::Sleep(kPageEndWaitStepMs);
    }
  } else {
    // Each round sends the head's data or its command; a round that does
    // neither cannot send the rest either.
    while (HeadIsSweep() && !aborted_) {
      const SweepItem* head = Head();
      const bool was_done = head->done();
      const size_t count = queue_.size();
      StartSend();
      if (queue_.size() >= count && Head() == head && head->done() == was_done) break;
    }
  }
  // The page-end item leads the queue for its move.
  while (!queue_.empty() && queue_.front()->kind() != kItemPageEnd) {
    // Sweeps still ahead of the page end, after the wait ran out or a round made no progress, are
    // dropped without being sent.
    queue_.front()->Release();
    queue_.pop_front();
  }
  PaperMove(2);
}

void SweepSender::Abort() {
  // The flag goes up before the channel is stopped, so that a callback or a waiting loop that runs
  // meanwhile already sees it.
  aborted_ = 1;
  if (io_ != nullptr) io_->Abort();
  if (protocol_ != nullptr) protocol_->SendPageAbortCode(15);
  for (auto& item : queue_) item->Release();
  queue_.clear();
  queued_sweeps_ = 0;
}

void MoreSweepData(void* context, uint8_t* buffer, uint32_t size, uint32_t* written, IOContinuation* next,
                   int32_t* done) {
  // Set before Produce, which clears it again after an abort or a split.
  if (next != nullptr) *next = SendPrintSweepCommand;
  static_cast<SweepSender*>(context)->Produce(buffer, size, written, done, next);
}

void HackData(void*, uint8_t* buffer, uint32_t size, uint32_t* written, IOContinuation* next, int32_t* done) {
  // Sends a single zero byte, after which the continuation goes straight to FinishSweep without
  // testing whether the head is done. A buffer of size 0 leaves done at 0 and nothing written.
  if (next != nullptr) *next = FinishSendPrintSweepCommand;
  *written = 0;
  *done = 0;
  if (size != 0) {
    buffer[0] = 0;
    *written = 1;
    *done = 1;
  }
}

// Runs after each buffer of sweep data and either asks for more or sends the command.
void SendPrintSweepCommand(void* context, uint8_t*, uint32_t) { static_cast<SweepSender*>(context)->StartSend(); }

void FinishSendPrintSweepCommand(void* context, uint8_t*, uint32_t) {
  static_cast<SweepSender*>(context)->FinishSweep();
}
