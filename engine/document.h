#pragma once
#include <cstdint>

#include "engine/page.h"
#include "engine/prncore_api.h"

class VirtualPrinter;
struct DeviceContext;

// Output options of a document.
enum : uint16_t {
  kDocTwoSidedOrderA = 0x01,  // with 0x02: which two-sided page order (table of PeekNextPage)
  kDocTwoSidedOrderB = 0x02,  // only together with kDocTwoSided
  kDocFlipBlock = 0x04,       // the block command between the passes
  kDocTwoSided = 0x08,        // two-sided printing in two passes
  kDocCollate = 0x10,         // collated copies
  kDocReverse = 0x20,         // reverse order
  kDocOutputMask = 0x3F,
};
// Presentation option: hold the pages and insert each new one in front.
enum : uint16_t { kDocHoldPages = 0x01 };

// The pages of one print job, played to the job's virtual printer in the
// order the output options ask for: as each page arrives, or all when the
// document completes; forward or reversed; copies one after the other or
// collated; two-sided in two passes with the sheets turned over by the
// user; booklet order. A page belongs to the document from RegisterPage
// until it has been played for the last time and closed, or dropped.
//
// Statuses: -4 a bad context or page (or a page missing for its place),
// -14 a copy count of 0, -302 and -303 option bits (or an order outside the
// table), -6 when two-sided printing is refused; the printer's and the
// pages' statuses pass unchanged. All are logged.
class PRNCORE_API Document {
 public:
  // Opens the job on the context's printer unless the context defers it
  // (option bit 0x10000) until the document completes. The status is 0, the
  // warning 301 (0x02 without 0x08 was dropped) or a failure.
  Document(DeviceContext* context, int32_t* status, uint16_t presentation, uint16_t output);
  virtual ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Runs before a deferred job opens; the driver's document shows its
  // preview here. A negative status aborts the document.
  virtual int32_t PreviewDoc(DeviceContext* context);

  int32_t SetCopyCount(uint16_t copies);
  uint16_t CopyCount() const { return copies_; }
  int32_t SetOutputOptions(uint16_t bits);
  uint16_t GetOutputOptions() const { return output_; }
  int32_t SetPresentationOptions(uint16_t bits);
  uint16_t GetPresentationOptions() const { return presentation_; }
  uint16_t RegisteredPages() const { return registered_; }
  uint16_t RunningPageNumber() const { return running_; }

  // Takes the page; plays it at once when nothing asks to hold the pages.
  int32_t RegisterPage(DeviceContext* context, Page* page);
  // Plays what is registered in the document's order, then closes the job
  // (or aborts it after a failure).
  int32_t DocumentComplete(DeviceContext* context);
  // Plays what is registered now, forward; logs 300 when options are set.
  int32_t RenderRegisteredPages(DeviceContext* context);
  // Drops the pages and aborts the printer's job (which acts for the back end only).
  int32_t AbortDocument(DeviceContext* context, int32_t cancel_state, uint32_t mode);

  // The page for step (1-based) of a pass (0, or 1 for the second pass of
  // two-sided printing) and its index; no page and index 0 for a blank side.
  // 0, or -303 for options outside the table.
  int32_t PeekNextPage(Page** page, uint16_t* index, uint16_t step, uint16_t pass);

 private:
  int32_t Init(DeviceContext* context, uint16_t presentation, uint16_t output);
  bool HoldsPages() const;
  int32_t RendDoc(DeviceContext* context, uint16_t pass);
  int32_t RendDuplexDoc(DeviceContext* context);
  void DropPages(DeviceContext* context);
  // Ends the job that this document opened: closed after success, aborted
  // otherwise. The status of a close that failed, else status.
  int32_t EndJob(DeviceContext* context, int32_t status);

  uint16_t presentation_ = 0;
  uint16_t output_ = 0;
  uint16_t registered_ = 0;
  PageList pages_;
  uint16_t copies_ = 1;
  uint16_t running_ = 0;
  VirtualPrinter* printer_ = nullptr;
  bool booklet_ = false;
};

// The C routines of a document; a null document answers -4 (0 for
// DocDestroy and DocAbortDocument, 0 options for the getters).
// Makes a document: 0 with it, or the negative status with none.
extern "C" PRNCORE_API int32_t DocCreate(Document** out, DeviceContext* context, uint16_t presentation,
                                         uint16_t output);
extern "C" PRNCORE_API int32_t DocDestroy(Document* document);
extern "C" PRNCORE_API int32_t DocSetCopyCount(Document* document, uint16_t copies);
extern "C" PRNCORE_API int32_t DocSetOutputOptions(Document* document, uint16_t bits);
extern "C" PRNCORE_API uint16_t DocGetOutputOptions(Document* document);
extern "C" PRNCORE_API int32_t DocSetPresentationOptions(Document* document, uint16_t bits);
extern "C" PRNCORE_API uint16_t DocGetPresentationOptions(Document* document);
extern "C" PRNCORE_API int32_t DocRegisterPage(Document* document, DeviceContext* context, Page* page);
extern "C" PRNCORE_API int32_t DocDocumentComplete(Document* document, DeviceContext* context);
extern "C" PRNCORE_API int32_t DocRenderRegisteredPages(Document* document, DeviceContext* context);
extern "C" PRNCORE_API int32_t DocAbortDocument(Document* document, DeviceContext* context, int32_t cancel_state,
                                                uint32_t mode);
