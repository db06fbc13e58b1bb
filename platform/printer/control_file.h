#pragma once
// The file through which a person or a script sees to the simulated
// printer's faults: every write to it is read once, in the order written.
// A list of fault names sets those faults; an empty file (or "ready") is a
// person loading paper, clearing the jam, closing the cover.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/printer/export.h"
#include "platform/printer/printer_faults.h"

namespace printer {

class PRINTER_API ControlFile {
 public:
  // Watches the file's folder; error() says why when that fails. The
  // faults the file names now are the printer's state to start with; a
  // clear it holds now was written before the printer started and clears
  // the first fault that comes, as any clear written ahead does.
  explicit ControlFile(std::filesystem::path path);
  ~ControlFile();
  ControlFile(const ControlFile&) = delete;
  ControlFile& operator=(const ControlFile&) = delete;

  // The reason the file cannot be watched, or empty.
  const std::string& error() const { return error_; }

  // Whether the file held a clear (empty, or "ready") as the printer
  // started: written before it, it clears the first fault that comes. A
  // file left from an earlier run thus clears a fault asked of this one,
  // which the printer's start must say.
  bool clear_at_start() const { return start_ && *start_ == 0; }

  // Waits up to wait_ms for writes to the file and answers the faults the
  // printer is to show now, or nothing when nothing changes. shown is what
  // the printer shows. A clear written while no fault is shown is kept
  // until one comes (the paper was loaded ahead), so a clear is never lost
  // to a fault that is still on its way. A text that names no fault kind is
  // told through *problem and changes nothing.
  std::optional<Faults> Poll(Faults shown, int wait_ms, std::string* problem);

 private:
  std::optional<Faults> Read(std::string* problem);

  std::filesystem::path path_;
  std::string error_;
  int watch_ = -1;
  // What the file said as the watch began, and why it said nothing.
  std::optional<Faults> start_;
  std::string start_problem_;
  bool first_ = true;
  bool pending_clear_ = false;
};

}  // namespace printer
