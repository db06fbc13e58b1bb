#pragma once
// A job printed as its bytes arrive from a port: each frame is acted on
// once it is whole, each page written as PNG when it is finished, and the
// queries in the stream answered with replies for the reverse channel.
// Pictures are written on a thread of their own, in page order: a page
// counts as finished once printed, and the printer goes on taking bytes
// and answering queries while its picture is written. The end of a job
// waits for the job's pictures.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/printer/export.h"
#include "platform/printer/page_builder.h"
#include "platform/printer/page_png.h"
#include "platform/printer/page_writer.h"
#include "platform/printer/printer_answers.h"
#include "platform/printer/printer_faults.h"

namespace printer {

// The sequence a port handle may get first when the port's digital
// filter is on: it is no part of the command stream.
inline constexpr size_t kDigitalFilterBytes = 45;

class PRINTER_API LivePrinter {
 public:
  struct Options {
    std::filesystem::path out;  // pages go to job<J>-page<N>.png; empty: none written
    PrintSettings print;
    PageLook look;
    PrinterSetup setup;
    // Faults that come as the printer goes to take a page, each once.
    std::vector<PlannedFault> planned;
    // Faults that come as the printer goes to take a page, once in each job.
    std::vector<PlannedFault> each_job;
    // How a page's picture is written; empty: WritePagePng with `look`.
    PageWriter::WriteFn write_page;
  };
  explicit LivePrinter(Options options);
  ~LivePrinter();

  // A job begins: page numbers start again.
  void StartJob();
  // Bytes of the job's stream; what comes back is the replies to the
  // queries among them, each in a command frame.
  std::vector<uint8_t> Take(std::span<const uint8_t> bytes);
  // One command frame holding a query, answered outside the stream: the
  // reply in a command frame, or nothing for a frame that is not a query.
  std::vector<uint8_t> Query(std::span<const uint8_t> frame);
  // The job ends: its open page is closed. Returns once every picture of
  // the job is written, and only then counts the job as ended.
  void EndJob();
  // Waits until every picture handed to the writer is written and noted in
  // the log.
  void WaitForPictures();

  // The printer's conditions from now on. While one of them holds the job
  // the bytes that come wait unread; once none does they are printed, and
  // what comes back is the replies among them.
  std::vector<uint8_t> SetFaults(Faults faults);
  Faults faults() const { return faults_; }
  bool held() const { return HoldsJob(faults_); }
  // Bytes of the job wait unread (for a fault to clear).
  bool waiting() const { return !pending_.empty(); }

  // A job that has had no byte yet is forgotten, uncounted.
  void ForgetEmptyJob();

  bool in_job() const { return printer_ != nullptr; }
  uint32_t jobs_ended() const { return jobs_ended_; }
  // Pages of the current (or last) job that were finished.
  uint16_t finished_pages() const;
  // The current (or last) job's run: pages, commands, and its fault.
  const PrintRun& run() const;
  // What the printer noted: pages written, faults, sequences it took. The
  // line of a picture written meanwhile comes as the printer is next used
  // (bytes, a query, faults, the job's end).
  const std::vector<std::string>& log() const { return log_; }
  // "cannot write PATH: WHY" for each picture that could not be written.
  const std::vector<std::string>& picture_errors() const { return picture_errors_; }

 private:
  void Frame(const uint8_t* frame, size_t size);
  void Broken(const std::string& message, size_t offset);
  // Hands the pages finished since the last call to the writer.
  void WritePages();
  // Notes the pictures written and gives their pages back to the run.
  void Collect(std::vector<PageWriter::Written> written);
  // Raises the planned faults of the page the printer goes to take; true
  // when the job is held now.
  bool RaisePlanned();

  Options options_;
  PrinterAnswers answers_;
  std::unique_ptr<PagePrinter> printer_;
  std::unique_ptr<PagePrinter> last_;
  std::vector<uint8_t> pending_;  // an incomplete frame
  size_t offset_ = 0;             // of pending_ in the job's bytes
  bool started_ = false;          // a frame came in this job
  bool broken_ = false;
  size_t written_ = 0;
  uint32_t jobs_ = 0, jobs_ended_ = 0;
  std::vector<std::string> log_;
  Faults faults_ = 0;
  std::vector<bool> raised_;           // of options_.planned
  std::vector<bool> raised_this_job_;  // of options_.each_job
  std::vector<std::string> picture_errors_;
  // Null when no pictures are written. Last, so that it is joined first.
  std::unique_ptr<PageWriter> writer_;
};

}  // namespace printer
