#pragma once
// Test support: the SCP back end on a link whose far end is the simulated
// printer of platform/printer, which answers the port's pen query and, on a
// link that carries replies, the SCP queries; and a link that stops taking
// sweep data.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/device/scpdencp.h"
#include "engine/frame.h"
#include "engine/ioman.h"
#include "engine/tests/recording_path.h"
#include "platform/printer/printer_answers.h"

namespace engine_test {

class PrinterPath;

// The printer at the far end: its answers and the bytes it was sent.
struct FarPrinter {
  printer::PrinterAnswers answers;
  std::shared_ptr<PathLog> log = std::make_shared<PathLog>();
  bool replies = false;       // the link carries the printer's replies
  bool stalls = false;        // the link keeps every sweep's data pending
  bool pen_queries = true;    // the port can ask for the pen
  bool unreachable = false;   // the channel cannot be opened
  uint32_t pen_questions = 0;
  PrinterPath* path = nullptr;  // the path of the I/O made last
};

// A data path to the far printer: records what it is sent and asks it for
// its pen.
class PrinterPath : public RecordingPath {
 public:
  explicit PrinterPath(FarPrinter* far) : RecordingPath(far->log), far_(far) { far->path = this; }
  // The printer says how it is, as the spooler-bound path hands it on
  // when it asks: its two raw status values.
  void Report(uint32_t raw1, uint32_t raw2) { TellStatus(raw1, raw2); }
  int32_t QueryPenType(DeviceContext*, uint32_t, uint32_t* answer) override {
    if (!far_->pen_queries) return kDCPNoPenQuery;
    ++far_->pen_questions;
    *answer = far_->answers.PenType();
    return 0;
  }

 private:
  FarPrinter* far_;
};

// The engine's channel over that path; with replies it also carries the
// printer's answers to queries, and a stalling link never takes the data of
// a sweep (its writes stay pending).
class PrinterIOMan : public IOMan {
 public:
  PrinterIOMan(FarPrinter* far, DeviceContext* context, bool* ok)
      : IOMan(std::make_unique<PrinterPath>(far), context, ok), far_(far) {}

  int32_t SendCommand(const uint8_t* packet, uint32_t length) override {
    far_->answers.Take(packet, length);
    return IOMan::SendCommand(packet, length);
  }
  int32_t SendCommandWithReply(const uint8_t* packet, uint32_t length, uint8_t* reply, uint32_t capacity,
                               uint32_t* reply_length) override {
    *reply_length = 0;
    if (!far_->replies) return kIOCommandFailed;
    const int32_t sent = IOMan::SendCommand(packet, length);
    if (sent < 0) return sent;
    const std::vector<uint8_t> answer = far_->answers.Take(packet, length);
    if (answer.empty() || answer.size() > capacity) return kIOCommandFailed;
    std::copy(answer.begin(), answer.end(), reply);
    *reply_length = static_cast<uint32_t>(answer.size());
    return 0;
  }
  int32_t WriteFromProducer(IOProducer producer, void* context) override {
    return far_->stalls ? 0 : IOMan::WriteFromProducer(producer, context);
  }
  int32_t SupportsReplies() override { return far_->replies ? 1 : 0; }
  int32_t IsWriteOnly() override { return far_->replies ? 0 : 1; }
  int32_t IsWritePending() override { return far_->stalls ? 1 : 0; }

 private:
  FarPrinter* far_;
};

// The SCP back end whose I/O goes to the far printer.
class LinkedEncapsulator : public SCPEncapsulator {
 public:
  LinkedEncapsulator(FarPrinter* far, PrinterCaps* caps, const char16_t* port, const char16_t* printer,
                     int32_t* status)
      : SCPEncapsulator(caps, port, printer, status), far_(far) {}

 protected:
  IOMan* CreateIO(const char16_t*, DeviceContext* context, bool* ok) override {
    if (far_->unreachable) {
      *ok = false;
      return nullptr;
    }
    return new PrinterIOMan(far_, context, ok);
  }

 private:
  FarPrinter* far_;
};

}  // namespace engine_test
