/*
 * Drives one print job at a time from bytes that arrive in pieces of any size. Take cuts them into
 * whole frames, gives each to the PagePrinter and passes command packets to the answers, whose
 * replies it frames for the way back. Bytes that cannot be used yet stay in pending_, until more
 * arrive or SetFaults lifts the fault that holds the job. Finished pages are lent to the writer
 * and given back by Collect, so a job's printer must outlive its pictures. The first stream fault
 * ends reading for that job; StartJob clears it.
 */
#include "platform/printer/live_printer.h"

#include <algorithm>
#include <cstring>

#include "platform/printer/command_stream.h"

namespace printer {

namespace {

constexpr size_t kFrameHeader = 4;
// Only the first five bytes of the sequence are compared; the rest of its kDigitalFilterBytes are
// skipped unread.
constexpr uint8_t kFilterStart[] = {0x1B, '&', 'i', '5', 'W'};

// run() answers a reference, so before the first job it needs an object that outlives the call.
PrintRun& EmptyRun() {
  static PrintRun empty;
  return empty;
}

}  // namespace

LivePrinter::LivePrinter(Options options)
    : options_(std::move(options)), answers_(options_.setup), raised_(options_.planned.size(), false) {
  if (options_.out.empty()) return;
  PageWriter::WriteFn write = options_.write_page;
  if (!write)
    write = [look = options_.look](const PrintedPage& page, const std::filesystem::path& path, std::string* why) {
      return WritePagePng(page, path, look, why);
    };
  writer_ = std::make_unique<PageWriter>(std::move(write));
}
// The writer finishes what it was handed before it goes.
LivePrinter::~LivePrinter() = default;

// raised_ is left alone here while raised_this_job_ starts over: that is what makes one list of
// faults come once in all and the other once in each job. Faults now shown also carry over into
// the new job.
void LivePrinter::StartJob() {
  if (printer_) EndJob();
  printer_ = std::make_unique<PagePrinter>(options_.print);
  pending_.clear();
  offset_ = 0;
  started_ = false;
  broken_ = false;
  written_ = 0;
  raised_this_job_.assign(options_.each_job.size(), false);
  ++jobs_;
  answers_.set_finished_page(0);
}

void LivePrinter::EndJob() {
  if (!printer_) return;
  if (!pending_.empty() && !broken_) Broken("the job ends inside a frame", offset_);
  printer_->End();
  // Comes after End, so that a page closed by it is handed over too, and before the wait, which
  // covers only what the writer already has.
  WritePages();
  // Whoever reads a page after the job's end finds it whole.
  WaitForPictures();
  log_.push_back("job " + std::to_string(jobs_) + " ended: " + std::to_string(printer_->run().pages.size()) +
                 " pages" + (printer_->run().ok() ? "" : ", " + printer_->run().error));
  // From here run() and finished_pages() answer from last_, so the ended job can still be read
  // until the next one starts.
  last_ = std::move(printer_);
  ++jobs_ended_;
}

void LivePrinter::WaitForPictures() {
  if (writer_) Collect(writer_->WaitAll());
}

// With no byte taken or waiting there is no page out at the writer, so the printer can go at once.
// The job number is given back, and run() falls back to the job before.
void LivePrinter::ForgetEmptyJob() {
  if (!printer_ || offset_ != 0 || !pending_.empty() || broken_) return;
  printer_.reset();
  --jobs_;
}

uint16_t LivePrinter::finished_pages() const {
  return static_cast<uint16_t>(std::min<size_t>(run().pages.size(), 0xFFFF));
}

const PrintRun& LivePrinter::run() const {
  if (printer_) return printer_->run();
  return last_ ? last_->run() : EmptyRun();
}

// Starts a job by itself when none is open. SetFaults calls it with no bytes to go on with those
// that wait.
std::vector<uint8_t> LivePrinter::Take(std::span<const uint8_t> bytes) {
  if (writer_) Collect(writer_->Done());
  if (!printer_) StartJob();
  std::vector<uint8_t> replies;
  if (broken_) return replies;  // a broken stream takes nothing more
  // The bytes are read where they came; only those that wait (a frame cut
  // between two writes, or the job held for a fault) are kept, and the new
  // bytes join them.
  const bool waited = !pending_.empty();
  if (waited) pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  // May be a view into pending_, so pending_ must not change until the loop is done; used bytes
  // are removed only after it.
  const std::span<const uint8_t> in = waited ? std::span<const uint8_t>(pending_) : bytes;
  size_t at = 0;
  while (!broken_) {
    const size_t left = in.size() - at;
    // The rest waits for the fault to clear.
    if (held() || (left > 0 && RaisePlanned())) break;
    const uint8_t* p = in.data() + at;
    // Escape as first byte may begin the start sequence, so all 45 bytes are awaited before
    // deciding. If the five known bytes differ, the frame reader below gets the bytes and reports
    // the fault.
    if (!started_ && left > 0 && p[0] == kFilterStart[0]) {
      // The filter's start sequence, before the job's first frame.
      if (left < kDigitalFilterBytes) break;
      if (std::memcmp(p, kFilterStart, sizeof kFilterStart) == 0) {
        log_.push_back("digital-filter start sequence taken (" + std::to_string(kDigitalFilterBytes) + " bytes)");
        at += kDigitalFilterBytes;
        offset_ += kDigitalFilterBytes;
        continue;
      }
    }
    if (left < kFrameHeader) break;
    // The length is big-endian and leaves out the header: bytes 0x01 0x10 mean 272, so the frame
    // takes 276 bytes.
    const size_t size = kFrameHeader + (size_t{p[2]} << 8 | p[3]);
    // Waits only when mark and type are possible. With a wrong mark the length means nothing, and
    // waiting for it could hide the fault; the reader gets what is there instead.
    if (p[0] == '$' && p[1] <= 1 && left < size) break;
    const size_t whole = std::min(left, size);
    StreamResult r = ReadCommandStream(p, whole);
    if (!r.ok()) {
      Broken(r.message, offset_ + r.fault_offset);
      break;
    }
    started_ = true;
    for (StreamItem& item : r.items) {
      // The reader saw one frame and counts from its start; the job's offset is added to place the
      // item in the whole stream.
      item.offset += offset_;
      if (!printer_->Take(item)) {
        broken_ = true;
        log_.push_back("stream fault: " + printer_->run().error);
        break;
      }
      // Comes before the packet is answered, so that the answers already know of a page this frame
      // finished.
      WritePages();
      if (item.type == FrameType::Command) {
        // The packet as it came, header included.
        const std::vector<uint8_t> reply = answers_.Take(p + kFrameHeader, whole - kFrameHeader);
        if (!reply.empty()) {
          replies.insert(replies.end(), {'$', 1, static_cast<uint8_t>(reply.size() >> 8),
                                         static_cast<uint8_t>(reply.size())});
          replies.insert(replies.end(), reply.begin(), reply.end());
        }
      }
    }
    at += whole;
    offset_ += whole;
  }
  // Three cases: a broken job keeps nothing, waiting bytes lose the part that was used, and
  // otherwise only the unused tail of the new bytes is copied.
  if (broken_)
    pending_.clear();
  else if (waited)
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  else
    pending_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return replies;
}

// Leaves the job's bytes and offset alone, so it works while the job is held or between jobs. It
// shares answers_ with Take and thus reports the same faults and finished page.
std::vector<uint8_t> LivePrinter::Query(std::span<const uint8_t> frame) {
  if (writer_) Collect(writer_->Done());
  const StreamResult r = ReadCommandStream(frame.data(), frame.size());
  if (!r.ok() || r.items.size() != 1 || r.items[0].type != FrameType::Command) {
    log_.push_back("status query refused: " + (r.ok() ? std::string("not one command frame") : r.message));
    return {};
  }
  const std::vector<uint8_t> reply = answers_.Take(frame.data() + kFrameHeader, frame.size() - kFrameHeader);
  if (reply.empty()) return {};
  std::vector<uint8_t> framed{'$', 1, static_cast<uint8_t>(reply.size() >> 8), static_cast<uint8_t>(reply.size())};
  framed.insert(framed.end(), reply.begin(), reply.end());
  return framed;
}

std::vector<uint8_t> LivePrinter::SetFaults(Faults faults) {
  if (writer_) Collect(writer_->Done());
  if (faults != faults_) {
    std::string names;
    for (int i = 0; i < kFaultKinds; ++i)
      if (faults & (Faults{1} << i)) {
        if (!names.empty()) names += '+';
        names += FaultName(Fault(i));
      }
    std::string line = "printer ";
    line += names.empty() ? std::string_view("ready") : std::string_view(names);
    log_.push_back(std::move(line));
  }
  faults_ = faults;
  answers_.set_faults(faults);
  // Bytes left over while the job was held are read now, as the port may send nothing more to set
  // them going.
  if (held() || !printer_ || pending_.empty()) return {};
  return Take({});
}

// Runs before each frame. With two pages finished next_page is 3, so faults planned for page 3 or
// earlier come now; the raised flags keep a cleared one from coming back at the next frame. The
// answer is held(), since a fault need not hold the job.
bool LivePrinter::RaisePlanned() {
  const size_t next_page = run().pages.size() + 1;
  auto raise = [&](const std::vector<PlannedFault>& planned, std::vector<bool>& raised) {
    for (size_t i = 0; i < raised.size(); ++i) {
      if (raised[i] || planned[i].page > next_page) continue;
      raised[i] = true;
      log_.push_back(std::string(FaultName(planned[i].fault)) + " at page " + std::to_string(next_page));
      faults_ |= Bit(planned[i].fault);
      answers_.set_faults(faults_);
    }
  };
  raise(options_.planned, raised_);
  raise(options_.each_job, raised_this_job_);
  return held();
}

// Needs an open job. The log line takes its text from the run, so Fail must come first.
void LivePrinter::Broken(const std::string& message, size_t offset) {
  printer_->Fail(message, offset);
  broken_ = true;
  log_.push_back("stream fault: " + printer_->run().error);
}

// written_ counts from 0 and names from 1: index 0 of job 2 becomes job2-page1.png. The finished
// page is reported even when no pictures are written.
void LivePrinter::WritePages() {
  const size_t pages = printer_->run().pages.size();
  for (; written_ < pages; ++written_) {
    answers_.set_finished_page(static_cast<uint16_t>(std::min<size_t>(written_ + 1, 0xFFFF)));
    if (!writer_) continue;
    std::filesystem::path png =
        options_.out / ("job" + std::to_string(jobs_) + "-page" + std::to_string(written_ + 1) + ".png");
    writer_->Write(written_, printer_->LendPage(written_), std::move(png));
  }
}

// The index leads a page back to its place in the run. It belongs to the current job, because
// EndJob waits for the writer before it lets the printer go.
void LivePrinter::Collect(std::vector<PageWriter::Written> written) {
  for (PageWriter::Written& w : written) {
    if (w.ok) {
      log_.push_back("wrote " + w.path.string());
    } else {
      std::string line = "cannot write " + w.path.string() + ": " + w.why;
      picture_errors_.push_back(line);
      log_.push_back(std::move(line));
    }
    // Every picture of a job is collected before the job's printer goes.
    if (printer_) printer_->ReturnPage(w.index, std::move(w.page));
  }
}

}  // namespace printer
