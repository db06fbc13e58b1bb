/*
 * Queues the pages of one document and plays them to the printer, either as each arrives or when
 * the document completes. Init checks the options and opens the job unless the context defers
 * that. RegisterPage queues a page and, if nothing makes it wait, sends it straight through
 * RendDoc. DocumentComplete plays what is still queued, in up to two passes for two-sided output,
 * then empties the queue and lets EndJob close or abort the job. The queue and registered_ must
 * change together, and the job's handle lives in the caller's context.
 */
#include "engine/document.h"

#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "engine/engine_status.h"
#include "engine/printer_caps.h"
#include "engine/virtual_printer.h"
#include "engine/vp_api.h"
#include "monitor/tlx_error.h"

namespace {

// The context asks to open the job only when the document completes.
constexpr uint32_t kDCDeferOpen = 0x10000;
constexpr uint16_t kLayoutBanner = 4;
constexpr uint16_t kLayoutBooklet = 32;
// Block commands: the banner's length before the pages, and the turn of
// the sheets between the two passes of two-sided printing.
constexpr uint32_t kBlockBanner = 0xC0100000;
constexpr uint32_t kBlockFlip = 0xC0200000;
constexpr uint32_t kBlockTurn = 0xC0300000;
// VPSendBGMessage codes around a document.
constexpr uint32_t kBGDocumentStart = 101;
constexpr uint32_t kBGDocumentEnd = 102;

// Returns the status it logs, so one return statement can do both. Callers pass __LINE__
// themselves, because in here it would name the same line for each of them.
int32_t Logged(int32_t status, int line) {
  TlxLogInternalError(status, u"document", static_cast<uint16_t>(line));
  return status;
}

bool ValidContext(const DeviceContext* context) { return context && context->sizeMark == kDCStoredSize; }

// The banner paper's size class in the banner's block command.
uint32_t BannerSizeCode(uint16_t paper_index) {
  switch (paper_index) {
    case 3:
    case 18: return 0x1000;
    case 21:
    case 28: return 0x3000;
    default: return 0x2000;
  }
}

}  // namespace

Document::Document(DeviceContext* context, int32_t* status, uint16_t presentation, uint16_t output) {
  if (!status) Logged(kEngBadArg, __LINE__);
  // A constructor cannot return a status, so a failure leaves a constructed object that the caller
  // has to delete, as DocCreate does.
  const int32_t st = Init(context, presentation, output);
  if (status) *status = st;
}

Document::~Document() = default;

int32_t Document::PreviewDoc(DeviceContext*) { return kEngOk; }

int32_t Document::Init(DeviceContext* context, uint16_t presentation, uint16_t output) {
  if (!ValidContext(context)) return Logged(kEngBadArg, __LINE__);
  booklet_ = context->layoutMode == kLayoutBooklet;
  if (presentation > kDocHoldPages) return Logged(kDocErrPresentation, __LINE__);
  if (output & ~kDocOutputMask) return Logged(kDocErrOutput, __LINE__);
  int32_t status = kEngOk;
  if ((output & kDocTwoSidedOrderB) && !(output & kDocTwoSided)) {
    status = Logged(kDocWarnDropped, __LINE__);
    output &= ~kDocTwoSidedOrderB;
  }
  presentation_ = presentation & kDocHoldPages;
  output_ = output & kDocOutputMask;
  if (!HoldsPages()) running_ = 1;
  printer_ = context->printer;
  if (!printer_) return Logged(kEngBadArg, __LINE__);
  if (!(context->options & kDCDeferOpen)) status = printer_->OpenJob(context, &context->jobHandle);
  return status;
}

// True when pages must wait for the whole document. Two-sided output goes over the list in two
// passes and collating replays it for each copy, so neither can work from a single page.
bool Document::HoldsPages() const {
  return (presentation_ & kDocHoldPages) || (output_ & (kDocTwoSided | kDocCollate | kDocReverse));
}

int32_t Document::SetCopyCount(uint16_t copies) {
  if (copies == 0) {
    // The count falls back to 1 although the call fails: with 0, RendDoc would play nothing and
    // close no page.
    copies_ = 1;
    return Logged(kEngBadCount, __LINE__);
  }
  copies_ = copies;
  return kEngOk;
}

int32_t Document::SetOutputOptions(uint16_t bits) {
  if (bits & ~kDocOutputMask) return Logged(kDocErrOutput, __LINE__);
  int32_t status = kEngOk;
  if ((bits & kDocTwoSidedOrderB) && !(bits & kDocTwoSided)) {
    status = Logged(kDocWarnDropped, __LINE__);
    bits &= ~kDocTwoSidedOrderB;
  }
  output_ = bits;
  // This restarts the running number, so set options before the first page. After three pages
  // played on arrival running_ is 4, and a call here would number the next one 1 again.
  if (!HoldsPages()) running_ = 1;
  return status;
}

int32_t Document::SetPresentationOptions(uint16_t bits) {
  if (bits > kDocHoldPages) return Logged(kDocErrPresentation, __LINE__);
  presentation_ = bits;
  if (!HoldsPages()) running_ = 1;
  return kEngOk;
}

int32_t Document::RegisterPage(DeviceContext* context, Page* page) {
  if (!ValidContext(context) || !page) return Logged(kEngBadArg, __LINE__);
  const bool booklet_front = context->layoutMode == kLayoutBooklet && context->bookletOrder >= 3 &&
                             context->bookletOrder <= 5;
  // Adding at the head reverses the order: pages registered as 1, 2, 3 lie in the list as 3, 2, 1.
  const int32_t added =
      (presentation_ & kDocHoldPages) || booklet_front ? pages_.AddHead(page) : pages_.AddTail(page);
  if (added < 0) return added;
  ++registered_;
  if (HoldsPages() || (context->options & kDCDeferOpen)) return kEngOk;
  // The list is emptied and running_ advances even if rendering fails. The failure goes back to
  // the caller, who still has to end the job.
  const int32_t status = RendDoc(context, 0);
  pages_.DestroyPageList(context);
  registered_ = 0;
  ++running_;
  return status;
}

void Document::DropPages(DeviceContext* context) {
  pages_.DestroyPageList(context);
  registered_ = 0;
}

// Anything but kEngOk aborts, so DocumentComplete turns a non-negative status into kEngOk first.
// After an abort the original failure is returned, not the abort's own result.
int32_t Document::EndJob(DeviceContext* context, int32_t status) {
  if (!printer_) return status;
  if (status == kEngOk) {
    // Only the job this document opened is closed.
    if (context->jobHandle != 0) {
      const int32_t closed = printer_->CloseJob(context, context->jobHandle);
      context->jobHandle = 0;
      if (closed < 0) status = closed;
    }
  } else {
    // The job must not stay open on the printer after a failure, whichever
    // half of the job runs this document.
    printer_->AbortJob(context, kCancelled, kBackEnd);
    if (!printer_->JobOpen()) context->jobHandle = 0;
  }
  return status;
}

int32_t Document::DocumentComplete(DeviceContext* context) {
  if (!ValidContext(context)) return Logged(kEngBadArg, __LINE__);
  int32_t status = kEngOk;
  // With no page waiting, a deferred job is not opened either; the cleanup and the end message
  // below still follow.
  if (registered_ > 0) {
    if (context->options & kDCDeferOpen) {
      status = PreviewDoc(context);
      if (status >= 0) status = printer_ ? printer_->OpenJob(context, &context->jobHandle) : kEngBadArg;
    }
    if (status >= 0 && (output_ & kDocTwoSided)) {
      BASICINFO info{};
      PrinterCaps* caps = printer_ ? printer_->Capabilities() : nullptr;
      // Only a definite answer refuses the document: without capabilities, or when the query
      // fails, it is played.
      if (caps && caps->GetBasicInfo(&info) >= 0 && info.word1 == 1) {
        // The printer cannot print two-sided documents: the user is told why
        // nothing comes out.
        Logged(kEngRefused, __LINE__);
        TlxHandleError(kEngRefused, u"DOCUMENT", -1);
        status = Logged(kEngCancelled, __LINE__);
      } else {
        status = RendDuplexDoc(context);
      }
    } else if (status >= 0) {
      status = RendDoc(context, 0);
    }
  }
  DropPages(context);
  status = EndJob(context, status < 0 ? status : kEngOk);
  if (printer_) VPSendBGMessage(printer_->Model(), printer_->Port(), kBGDocumentEnd);
  return status;
}

// Plays the queue in pass 0 and empties it, without opening or ending the job. Options that are
// set still steer RendDoc; here they only add a log entry.
int32_t Document::RenderRegisteredPages(DeviceContext* context) {
  if (!ValidContext(context)) return Logged(kEngBadArg, __LINE__);
  if (presentation_ || output_) Logged(kDocWarnOptionsPlayed, __LINE__);
  const int32_t status = RendDoc(context, 0);
  DropPages(context);
  return status;
}

int32_t Document::AbortDocument(DeviceContext* context, int32_t cancel_state, uint32_t mode) {
  // The pages go first, whatever the printer answers, so a later DocumentComplete has none left to
  // play.
  DropPages(context);
  if (!printer_) return kEngOk;
  const int32_t status = printer_->AbortJob(context, cancel_state, mode);
  if (context && !printer_->JobOpen()) context->jobHandle = 0;
  if (status >= 0) VPSendBGMessage(printer_->Model(), printer_->Port(), kBGDocumentEnd);
  return status;
}

int32_t Document::RendDoc(DeviceContext* context, uint16_t pass) {
  if (!printer_) return Logged(kEngBadArg, __LINE__);
  // Collated copies play the whole document once per copy; otherwise each
  // page is played for all its copies in a row. Either way a page is closed
  // after its last play only.
  const bool collated = output_ & kDocCollate;
  // Three copies of pages 1 and 2 come out collated as 1 2 1 2 1 2 (3 rounds, 1 play), otherwise
  // as 1 1 1 2 2 2 (1 round, 3 plays).
  const uint16_t rounds = collated ? copies_ : 1;
  const uint16_t plays = collated ? 1 : copies_;
  if (context->layoutMode == kLayoutBanner) {
    // For example, 3 copies of 4 pages give 12, and with paper index 21 the command is 0xC010300C.
    const uint32_t length = static_cast<uint32_t>(copies_) * registered_ & 0xFFFF;
    printer_->SendBlockCommand(context, kBlockBanner | BannerSizeCode(context->bannerPaperIndex) | length, 0);
  }
  // A two-sided pass takes half the sides, rounded up: 5 pages make 3 steps per pass, 6 sides in
  // all, so one stays blank.
  const uint16_t steps = output_ & kDocTwoSided ? static_cast<uint16_t>((registered_ + 1) / 2) : registered_;
  for (uint16_t round = 0; round < rounds; ++round) {
    const bool last_round = round + 1 == rounds;
    // The counter is wider than steps: at 65535 steps a 16-bit one would wrap to 0 and the loop
    // would not end.
    for (uint32_t step = 1; step <= steps; ++step) {
      Page* page = nullptr;
      uint16_t index = 0;
      int32_t status = PeekNextPage(&page, &index, static_cast<uint16_t>(step), pass);
      if (status < 0) return status;
      // No page with index 0 means a blank side. No page with another index is a contradiction,
      // caught before page is dereferenced below.
      if (!page && index != 0) return Logged(kEngBadArg, __LINE__);
      context->currentPage = page;
      // Pages played as they arrive carry the running number; a deferred
      // list of them counts on from it.
      const uint16_t number = running_ != 0 ? static_cast<uint16_t>(running_ + index - 1) : index;
      for (uint16_t play = 0; play < plays; ++play) {
        const bool last = last_round && play + 1 == plays;
        if (index == 0) {
          status = printer_->PickAndKick(context);  // a blank side
        } else {
          status = page->Render(context, number, last ? 1 : 0, nullptr, 0);
          if (status >= 0 && last) status = page->Close(context, 0);
        }
        if (status < 0) return status;
      }
    }
  }
  return kEngOk;
}

int32_t Document::RendDuplexDoc(DeviceContext* context) {
  int32_t status = RendDoc(context, 0);
  // A single page has no back side, so the second pass needs two. With collated copies, all rounds
  // of the first pass come before the turn. printer_ needs no check, as RendDoc fails without one.
  if (status >= 0 && registered_ >= 2 && context->secondPass != 0) {
    printer_->SendBlockCommand(context, output_ & kDocFlipBlock ? kBlockFlip : kBlockTurn, 0);
    status = RendDoc(context, 1);
  }
  return status;
}

int32_t DocCreate(Document** out, DeviceContext* context, uint16_t presentation, uint16_t output) {
  if (!out) return kEngBadArg;
  *out = nullptr;
  int32_t status = kEngOk;
  Document* made = nullptr;
  try {
    made = new Document(context, &status, presentation, output);
  } catch (const std::exception&) {
    return kEngNoMemory;
  }
  if (status < 0) {
    delete made;
    return status;
  }
  *out = made;
  // The context can be read here because Init has already refused a null or wrongly sized one.
  VPSendBGMessage(context->modelName, context->portName, kBGDocumentStart);
  return kEngOk;
}
