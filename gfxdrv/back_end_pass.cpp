/*
 * Replays a finished spool file onto a port by rebuilding the job's context from the bytes stored
 * in it. CreateBackEndSpoolFile looks the name up among the announced jobs, opens the file and
 * hands both to RunBackEnd, which checks the trailer, decodes and re-creates the context, and lets
 * PlaySavedPages feed the pages into a new document. The name must be announced before the call,
 * because the mutex-guarded map behind Live() is how the pass finds the front end's context. A
 * negative status stops the pass and is handed back up.
 */
#include "gfxdrv/back_end_pass.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "engine/document.h"
#include "engine/spoolfil.h"
#include "gfxdrv/ddi_document.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/pool_memory.h"
#include "monitor/vp_cap.h"

namespace {

constexpr int32_t kBadTrailer = -1602;
// Page records start after the first two bytes of the file, so no offset below 2 is accepted.
constexpr uint32_t kFirstWordBytes = 2;
constexpr uint32_t kOffsetBytes = 4;
// Output options of the saved job's document.
constexpr uint16_t kCollatedOutput = 0x10, kCollatedCopies = 0x30, kTwoSidedOutput = 0x38, kFlipBlock = 0x04,
                   kOtherOrder = 0x01;

// Maps spool file names to borrowed contexts; `lock` guards each lookup and change.
struct LiveSpoolFiles {
  std::mutex lock;
  std::map<std::u16string, DeviceContext*> jobs;
};

LiveSpoolFiles& Live() {
  static LiveSpoolFiles live;
  return live;
}

// The lock covers the lookup alone. The caller goes on using the returned context without it, so
// the front end has to keep that context alive until the pass has ended.
DeviceContext* LiveJobOf(const char16_t* name) {
  LiveSpoolFiles& live = Live();
  std::lock_guard<std::mutex> guard(live.lock);
  auto it = live.jobs.find(name);
  return it == live.jobs.end() ? nullptr : it->second;
}

// A short read and an end of file both become kBadTrailer, while other file errors pass through
// unchanged. Callers therefore need to test only for a negative result.
int32_t ReadExactly(SpoolFile* file, uint32_t offset, uint16_t count, void* out) {
  const int32_t got = SFReadBytes(file, static_cast<int32_t>(offset), count, out);
  if (got < 0 && got != kSFErrEndOfFile) return got;
  return got == count ? kGfxOk : kBadTrailer;
}

// The set-up that re-creates the job's context from its copy: what the
// front end decided, nothing of the device mode beyond that.
DCSETUP SetupFromCopy(const DeviceContext& c) {
  // Zeroed first, so a set-up field that is not copied below reaches DCCreate as 0.
  DCSETUP s{};
  s.engineCopies = c.multiCopy;
  s.copyCount = c.copyCount;
  s.duplexMode = c.duplexMode;
  s.enlargeFactor = c.enlargeFactor;
  s.nUpChoice = c.nUpChoice;
  s.layoutMode = c.layoutMode;
  s.mirror = c.mirror;
  s.options = c.options;
  s.bookletOrder = c.bookletOrder;
  s.carried1976 = c.carried1976;
  s.paperSize2 = c.paperSize2;
  s.pageFrame = c.pageFrame;
  s.largestPageWidth = c.largestPageWidth;
  s.largestPageHeight = c.largestPageHeight;
  s.tileMaskSetUp = c.tileMaskSetUp;
  s.secondPass = c.secondPass;
  s.report600Dpi = c.report600Dpi;
  s.duplexValue = c.duplexValue;
  return s;
}

// Whether the printer prints the second side in the other order.
bool OtherTwoSidedOrder(DeviceContext& c) {
  // The pointer stays local, so c.capabilities is not changed by the lookup. A printer whose
  // capabilities cannot be had counts as using the usual order.
  VPCapabilities* caps = c.capabilities;
  if (!caps && VPCapabilities::VPCapGetPointer(caps, c.printerName, c.portName) < 0) return false;
  BASICINFO info{};
  return caps && caps->GetBasicInfo(&info) >= 0 && info.word2 != 1;
}

// The pass on the re-created context: the pages registered and printed.
int32_t PlaySavedPages(DeviceContext& c, SpoolFile* file, const SpoolTrailer& t) {
  if (TlxYield(&c, 0, 0) < 0) return kGfxCancelled;
  TlxSetCancelState(c.modelName, c.portName, 1, kRunning);
  // Cleared in the context as well as in the options below, since the document is created from
  // this context.
  if (t.pageCount == 1) c.multiCopy = 0;
  const SavedJobOptions options = SavedJobOutputOptions(c.layoutMode, c.multiCopy, t.pageCount, c.duplexMode,
                                                        c.duplexMode != 1 && OtherTwoSidedOrder(c));
  // From here c.document is set, and an early return leaves it for RunBackEnd to abort and delete.
  int32_t st = CreateDDIDocument(&c.document, &c, 0, options.output);
  if (st < 0) return st;
  Document* document = c.document;
  if (options.twoSided && (st = document->SetOutputOptions(options.twoSided)) < 0) return st;
  document->SetCopyCount(c.copyCount);
  if (TlxYield(&c, 0, 0) < 0) return kGfxCancelled;
  for (uint16_t i = 1; i <= t.pageCount; ++i) {
    SpoolPageEntry entry{};
    // Pages count from 1 and table entries from 0, so page 3 is read at tableAt + 2 * sizeof
    // entry.
    if ((st = ReadExactly(file, t.tableAt + (i - 1u) * sizeof entry, sizeof entry, &entry)) < 0) return st;
    // The constructor reports its failure through st, so a page object can exist with a negative
    // status and still has to be closed and deleted below.
    auto* page = new (std::nothrow) DDIPage(&c, i, nullptr, &st);
    if (!page) return kGfxNoMemory;
    if (st >= 0 && TlxYield(&c, 0, 0) < 0) st = kGfxCancelled;
    if (st >= 0) {
      SetCurrentPage(&c, page);
      st = page->SetSpoolExtent(file, entry);
    }
    // RegisterPage can fail after it has taken the page. The two counters are noted before the
    // call, and a change in either shows that the document now owns the page. Only a page it did
    // not take is closed and deleted here; deleting a taken one would free it twice.
    const uint16_t registered = document->RegisteredPages(), running = document->RunningPageNumber();
    if (st >= 0) st = document->RegisterPage(&c, page);
    const bool taken = st >= 0 || document->RegisteredPages() != registered || document->RunningPageNumber() != running;
    if (!taken) {
      page->Close(&c, 1);
      delete page;
    }
    if (st < 0) return st;
  }
  st = document->DocumentComplete(&c);
  // Deleted and cleared even when completion failed, so that RunBackEnd does not abort a document
  // that has already been through DocumentComplete.
  delete document;
  c.document = nullptr;
  return st;
}

int32_t RunBackEnd(DeviceContext* front, SpoolFile* file, const char16_t* port) {
  SpoolTrailer trailer;
  int32_t st = ReadSpoolTrailer(file, &trailer);
  if (st < 0) return st;
  uint8_t stored[kDCStoredSize];
  if ((st = ReadExactly(file, trailer.contextAt, kDCStoredSize, stored)) < 0) return st;
  auto copy = std::unique_ptr<DeviceContext>(new (std::nothrow) DeviceContext());
  if (!copy) return kGfxNoMemory;
  DeviceContext& c = *copy;
  DCDecode(stored, &c);
  // A window handle read back from a file means nothing to this pass.
  c.ownerWindow = 0;
  // DCCreate gets c as its target, so the set-up and the two names are copied out of c before the
  // call. Its status is not tested at once: the lines after it run on failure too, and the
  // clean-up at the end serves both cases.
  const DCSETUP setup = SetupFromCopy(c);
  const std::u16string printer(c.printerName), output(c.outputPort);
  st = DCCreate(kDCClear, kDCReadSettings, &c, printer.c_str(), port, output.c_str(), &setup, nullptr, 1, 1);
  // The live job's state: the spooler handle the printer stream goes to,
  // and its up-scaling, which no file may name.
  c.playbackState = front->playbackState;
  c.upscaleHandle = c.upscaling ? front->upscaleHandle : nullptr;
  // A copy that asks for up-scaling while the live job has no handle is printed without it.
  if (!c.upscaleHandle) c.upscaling = c.upscalingCopy = 0;
  c.spoolFile = file;
  c.driverMode = kBackEnd;
  PoolRecord<DDIJOBDATA> job;
  if (st >= 0) st = PoolAllocate(&c, sizeof(DDIJOBDATA), &job, __FILE__, __LINE__);
  if (st >= 0) {
    c.jobData = new (job.record) DDIJOBDATA{};
    st = PlaySavedPages(c, file, trailer);
  }
  if (st < 0 && c.document) {
    c.document->AbortDocument(&c, kCancelled, kBackEnd);
    delete c.document;
    c.document = nullptr;
  }
  SetCurrentPage(&c, nullptr);
  // The context lets go of the job data before its memory is freed. PoolFree is also reached with
  // an empty record, when DCCreate or the allocation failed.
  c.jobData = nullptr;
  PoolFree(&c, job);
  // The file and both handles belong to others, so they are taken out of the context before
  // DCDestroy releases what it holds.
  c.spoolFile = nullptr;
  c.playbackState = nullptr;
  c.upscaleHandle = nullptr;
  // The pass's own pools and its hold on the shared printer; the front end
  // keeps its own.
  DCDestroy(&c, kDCRelease);
  return st;
}

}  // namespace

SavedJobOptions SavedJobOutputOptions(uint16_t layout, uint16_t copy_mark, uint16_t pages, uint16_t duplex,
                                      bool other_order) {
  // For example, 3 pages with a copy mark, layout 0, two-sided mode 3 and the other order give
  // output 0x30 and twoSided 0x38 | 0x04 | 0x01 = 0x3D. Layout 4 gives output 0x10 whatever the
  // copy mark, and mode 1 leaves twoSided at 0.
  SavedJobOptions o;
  // A single page needs no collating.
  if (pages == 1) copy_mark = 0;
  o.output = layout == 4 ? kCollatedOutput : copy_mark ? kCollatedCopies : 0;
  if (duplex != 1) {
    o.twoSided = kTwoSidedOutput;
    if (duplex != 2) o.twoSided |= kFlipBlock;
    if (other_order) o.twoSided |= kOtherOrder;
  }
  return o;
}

int32_t ReadSpoolTrailer(SpoolFile* file, SpoolTrailer* trailer) {
  const int32_t size = SFGetSize(file);
  if (size < 0) return size;
  // The size of a file without pages. Testing it first keeps the subtraction below from wrapping.
  const uint64_t least = kFirstWordBytes + kDCStoredSize + 2 + kOffsetBytes;
  if (static_cast<uint64_t>(size) < least) return kBadTrailer;
  uint32_t at = 0;
  int32_t st = ReadExactly(file, static_cast<uint32_t>(size) - kOffsetBytes, sizeof at, &at);
  if (st < 0) return st;
  // Summed in 64 bits, since an offset near the top of the 32-bit range would wrap and pass.
  if (at < kFirstWordBytes || uint64_t{at} + kDCStoredSize + 2 + kOffsetBytes > static_cast<uint64_t>(size))
    return kBadTrailer;
  uint16_t count = 0;
  if ((st = ReadExactly(file, at + kDCStoredSize, sizeof count, &count)) < 0) return st;
  // With 14-byte entries, an offset of 1000 and two pages, the size must be exactly kDCStoredSize
  // + 1034.
  if (uint64_t{at} + kDCStoredSize + 2 + uint64_t{count} * sizeof(SpoolPageEntry) + kOffsetBytes !=
      static_cast<uint64_t>(size))
    return kBadTrailer;
  // Filled before the entries are checked, so the caller may use the trailer only after kGfxOk.
  trailer->contextAt = at;
  trailer->pageCount = count;
  trailer->tableAt = at + kDCStoredSize + 2;
  for (uint16_t i = 0; i < count; ++i) {
    SpoolPageEntry e{};
    if ((st = ReadExactly(file, trailer->tableAt + i * uint32_t{sizeof e}, sizeof e, &e)) < 0) return st;
    // A record may end exactly where the context copy starts, but it may not be empty.
    if (e.start < kFirstWordBytes || e.length == 0 || uint64_t{e.start} + e.length > at) return kBadTrailer;
  }
  return kGfxOk;
}

void AnnounceSpoolFile(const char16_t* name, DeviceContext* front_end) {
  LiveSpoolFiles& live = Live();
  std::lock_guard<std::mutex> guard(live.lock);
  // Announcing a name again replaces its context.
  live.jobs[name] = front_end;
}

void WithdrawSpoolFile(const char16_t* name) {
  LiveSpoolFiles& live = Live();
  std::lock_guard<std::mutex> guard(live.lock);
  live.jobs.erase(name);
}

int32_t CreateBackEndSpoolFile(const char16_t* name, const char16_t* port, const char16_t* printer) {
  (void)printer;  // the copy in the file names the job's printer
  try {
    DeviceContext* front = name && port ? LiveJobOf(name) : nullptr;
    if (!front) return kSFErrCreate;
    SpoolFile* file = nullptr;
    int32_t st = SFCreateBackEndSpoolFile(&file, name);
    if (st < 0) {
      // The object is handed out also when the file cannot be opened.
      if (file) SFDestroySpoolFileObject(file);
      return st;
    }
    st = RunBackEnd(front, file, port);
    // A back-end object deletes its file, printed or not.
    const int32_t destroyed = SFDestroySpoolFileObject(file);
    // A printing failure outranks a failure to destroy the file object.
    return st < 0 ? st : destroyed < 0 ? destroyed : kGfxOk;
  } catch (...) {
    // No exception leaves this exported function.
    return kGfxNotAvailable;
  }
}
