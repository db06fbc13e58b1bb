#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/printer/export.h"

namespace printer {

// The cartridge in the printer's carriage, by the kind the pen query
// answers: the black pen (20), the colour pen (21), or none.
enum class Pen : uint32_t { None = 0, Black = 20, Colour = 21 };

// What a printer on a link that carries replies is set up with.
struct PrinterSetup {
  Pen pen = Pen::Colour;
  uint8_t firmware_major = 1;
  uint8_t firmware_minor = 0;
  uint32_t buffer_k = 480;  // buffer size in units of 1000 bytes
};

// The printer's side of a link that carries replies: it sees every command
// packet the host sends and answers the queries among them, the protocol
// version (256, answered by 257) and the query items (392, answered by
// 393), and the pen query of the port.
class PRINTER_API PrinterAnswers {
 public:
  explicit PrinterAnswers(const PrinterSetup& setup = {});

  // The reply to one command packet (header and parameters); empty when
  // the command asks for nothing or the packet is not a query the printer
  // knows. A pen-alignment command (397) is kept and answered back by the
  // alignment item.
  std::vector<uint8_t> Take(const uint8_t* packet, size_t size);
  // The kind of the pen in the carriage.
  uint32_t PenType() const { return static_cast<uint32_t>(setup_.pen); }

  PrinterSetup& setup() { return setup_; }
  // The last page of the job the printer finished, which the status block
  // reports.
  void set_finished_page(uint16_t page) { finished_page_ = page; }
  // The conditions the status block reports (see printer_faults.h).
  void set_faults(uint32_t faults) { faults_ = faults; }
  uint32_t faults() const { return faults_; }
  // Queries answered so far.
  uint32_t queries() const { return queries_; }

 private:
  PrinterSetup setup_;
  uint8_t alignment_[2] = {0, 0};
  uint32_t queries_ = 0;
  uint16_t finished_page_ = 0;
  uint32_t faults_ = 0;
};

}  // namespace printer
