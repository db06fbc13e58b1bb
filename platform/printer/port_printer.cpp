#include "platform/printer/port_printer.h"

namespace printer {

namespace {
constexpr uint8_t kMlcAddress = 'M';
}

std::string PortPrinter::DefaultDeviceId(const std::string& model) {
  return "MFG:Brevant;CMD:SCP,MLC;MDL:" + model + ";";
}

PortPrinter::PortPrinter(par::Device& device, Options options)
    : device_(device),
      options_(std::move(options)),
      live_(options_.live),
      mlc_([this](std::span<const uint8_t> bytes) { device_.PutReverse(bytes); }, options_.sockets) {
  mlc_.SetSocketData([this](uint8_t psid, std::span<const uint8_t> bytes) { return SocketData(psid, bytes); });
  // A job over the link begins with its channel to the print socket and,
  // as a plain job, ends at the port's last close: its host still closes
  // the link after the channel (MLC_EXIT). A print channel opened after
  // another in one opening of the port begins the next job.
  mlc_.SetChannelEvents([this](uint8_t psid, bool open) {
    if (psid == kMlcPrintSocket && open) live_.StartJob();
  });
  device_.SetDeviceId(options_.device_id.empty() ? DefaultDeviceId(options_.model) : options_.device_id);
  par::Device::Printer p;
  p.opened = [this] { Opened(); };
  p.closed = [this] { Closed(); };
  p.host_bytes = [this](std::span<const uint8_t> bytes) { HostBytes(bytes); };
  p.write_cut = [this] { WriteCut(); };
  p.ecp_address = [this](uint8_t address) { EcpAddress(address); };
  device_.SetPrinter(std::move(p));
  // A device made without serving waited for this printer, so that no
  // byte of a host that opened it early goes past an empty printer.
  device_.Start();
}

PortPrinter::~PortPrinter() { device_.SetPrinter({}); }

void PortPrinter::Opened() {
  std::lock_guard<std::mutex> g(lock_);
  if (handles_++ == 0 && !in_mlc_ && !end_when_ready_) live_.StartJob();
}

void PortPrinter::Closed() {
  std::lock_guard<std::mutex> g(lock_);
  if (handles_ > 0) --handles_;
  if (handles_ > 0) return;
  // The last handle ends the link and the job with it.
  if (in_mlc_) mlc_.Restart();
  in_mlc_ = false;
  // A handle that sent nothing (one that only read the device ID) made no job.
  live_.ForgetEmptyJob();
  // The job is what the printer took of it: what it still holds is printed
  // once the fault clears, and a frame its host cut short then ends it. A
  // host that comes meanwhile sends the next job, which waits behind it.
  if (live_.held() && live_.waiting()) {
    end_when_ready_ = true;
    return;
  }
  end_when_ready_ = false;
  live_.EndJob();
}

void PortPrinter::HostBytes(std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> g(lock_);
  if (in_mlc_) {
    mlc_.Take(bytes);
    if (mlc_.exited()) in_mlc_ = false;
    return;
  }
  if (end_when_ready_) {
    next_job_.insert(next_job_.end(), bytes.begin(), bytes.end());
    return;
  }
  if (!live_.in_job()) live_.StartJob();
  const std::vector<uint8_t> replies = live_.Take(bytes);
  if (!replies.empty()) device_.PutReverse(replies);
  SyncFaults();
}

void PortPrinter::WriteCut() {
  std::lock_guard<std::mutex> g(lock_);
  if (in_mlc_) mlc_.HostWriteCut();
}

void PortPrinter::SetFaults(Faults faults) {
  std::lock_guard<std::mutex> g(lock_);
  const std::vector<uint8_t> replies = live_.SetFaults(faults);
  // Replies of a held MLC job would belong on its print channel, which
  // carries none the host waits for.
  if (!replies.empty() && !in_mlc_) device_.PutReverse(replies);
  if (end_when_ready_ && !live_.held()) {
    end_when_ready_ = false;
    live_.EndJob();
    if (!next_job_.empty()) {
      const std::vector<uint8_t> next = std::move(next_job_);
      next_job_.clear();
      live_.StartJob();
      const std::vector<uint8_t> more = live_.Take(next);
      if (!more.empty()) device_.PutReverse(more);
    }
  }
  SyncFaults();
}

Faults PortPrinter::faults() const {
  std::lock_guard<std::mutex> g(lock_);
  return live_.faults();
}

void PortPrinter::SyncFaults() {
  const Faults now = live_.faults();
  if (now == shown_) return;
  const bool was_held = HoldsJob(shown_);
  shown_ = now;
  std::string id = options_.device_id.empty() ? DefaultDeviceId(options_.model) : options_.device_id;
  if (now != 0) id += DeviceIdStatus(now);
  device_.SetDeviceId(id);
  // On the plain port the printer stops taking bytes; over MLC the print
  // channel's bytes wait in the printer, and its status channel still
  // answers.
  if (was_held != HoldsJob(now) && (!in_mlc_ || !HoldsJob(now))) {
    par::Device::Script script;
    script.take_limit = HoldsJob(now) ? 0 : -1;
    device_.SetScript(script);
  }
}

void PortPrinter::EcpAddress(uint8_t address) {
  std::lock_guard<std::mutex> g(lock_);
  if (address != kMlcAddress) return;
  // The host brings its link up afresh: whatever the printer holds of a
  // packet the host gave up goes.
  if (in_mlc_) return mlc_.Restart();
  // The plain job so far ends; the link starts afresh.
  live_.ForgetEmptyJob();
  live_.EndJob();
  in_mlc_ = true;
  mlc_.Restart();
}

std::vector<uint8_t> PortPrinter::SocketData(uint8_t psid, std::span<const uint8_t> bytes) {
  if (psid == kMlcPrintSocket) {
    std::vector<uint8_t> replies = live_.Take(bytes);
    SyncFaults();
    return replies;
  }
  if (psid == kMlcStatusSocket) return live_.Query(bytes);
  return {};
}

bool PortPrinter::in_mlc() const {
  std::lock_guard<std::mutex> g(lock_);
  return in_mlc_;
}
uint32_t PortPrinter::jobs_ended() const {
  std::lock_guard<std::mutex> g(lock_);
  return live_.jobs_ended();
}
uint16_t PortPrinter::finished_pages() const {
  std::lock_guard<std::mutex> g(lock_);
  return live_.finished_pages();
}
std::vector<MlcLogEntry> PortPrinter::mlc_log() const {
  std::lock_guard<std::mutex> g(lock_);
  return mlc_.log();
}
std::vector<std::string> PortPrinter::log() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::string> lines = live_.log();
  lines.insert(lines.end(), mlc_.faults().begin(), mlc_.faults().end());
  return lines;
}
void PortPrinter::WaitForPictures() {
  std::lock_guard<std::mutex> g(lock_);
  live_.WaitForPictures();
}
std::vector<std::string> PortPrinter::picture_errors() const {
  std::lock_guard<std::mutex> g(lock_);
  return live_.picture_errors();
}
void PortPrinter::WithMlc(const std::function<void(MlcPeripheral&)>& use) {
  std::lock_guard<std::mutex> g(lock_);
  use(mlc_);
}
void PortPrinter::WithPrinter(const std::function<void(LivePrinter&)>& use) {
  std::lock_guard<std::mutex> g(lock_);
  use(live_);
}

}  // namespace printer
