/*
 * Gives out and takes back pipeline memory, routes recorded blocks and keeps the spill file, with
 * the DeviceContext as the state its functions share. A recorded block goes to the spool file
 * while pages are saved, else into a store of the current page; when the render-list pool runs
 * short, RBPAAlloc takes memory back from those same stores. The spill file grows at its end, and
 * spillLength is the next offset: RBPASpillWrite returns it and RBPASpillRead takes it back. A
 * failed write gives up the whole file, because its offsets can no longer be relied on.
 */
#include "render/rbpastub.h"

#include <algorithm>
#include <string>

#include "comsvc/cs_memory.h"
#include "engine/dev_cont.h"
#include "engine/spoolfil.h"
#include "platform/win/lfile.h"
#include "platform/win/text.h"
#include "render/rendpipe.h"
#include "render/rl_page_link.h"
#include "render/rl_store.h"

namespace {

constexpr const char* kSource = "../rbpastub";

// Kinds other than kMemRenderList, unknown ones included, get pool1. The context must not be null.
CSMemCollection* PoolOf(DeviceContext* context, uint16_t kind) {
  return kind == kMemRenderList ? context->pool2 : context->pool1;
}

// A missing pool or an overdrawn budget counts as 0, so a negative balance cannot turn into a huge
// unsigned number.
uint32_t Available(const CSMemCollection* pool) {
  int32_t left = pool ? pool->BytesLeft() : 0;
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

bool HasFile(win::HFILE file) { return file > 0; }

std::string SpillName(const DeviceContext& context) {
  const char16_t* name = context.spillFileName;
  size_t n = 0;
  while (n < std::size(context.spillFileName) && name[n]) ++n;
  return win::ToUtf8(std::u16string_view(name, n));
}

// The front-end spool file of a saved page serves as the spill file when
// its blocks are read back; it belongs to its object, which closes it.
bool OwnedBySpoolFile(const DeviceContext& context, win::HFILE file) {
  return context.spoolFile && context.spoolFile->Handle() == file;
}

// Closes and deletes the spill file and forgets its handle.
void DropSpillFile(DeviceContext* context) {
  if (HasFile(context->spillHandle)) win::_lclose(context->spillHandle);
  std::string name = SpillName(*context);
  if (!name.empty()) win::OpenFile(name.c_str(), win::OF_DELETE);
  // spillLength keeps its value, so if bytes were recorded, a later append still expects them and
  // does not hand out their offsets again for an empty file.
  context->spillHandle = win::HFILE_ERROR;
}

int32_t FailSpillWrite(DeviceContext* context) {
  context->lastError = kRPErrWrite;
  DropSpillFile(context);
  return -1;
}

}  // namespace

RLPageLink* RBPACurrentPage(const DeviceContext* context) {
  auto* head = context ? static_cast<const RLJobHead*>(context->jobData) : nullptr;
  return head ? head->currentPage : nullptr;
}

int32_t RBPAAlloc(DeviceContext* context, CSMemBlock** block, void** pointer, uint16_t kind, uint32_t size) {
  if (block) *block = nullptr;
  if (pointer) *pointer = nullptr;
  // Size 0 is settled before the argument check, so it succeeds even without a context.
  if (size == 0) return 0;
  if (!context || !block || !pointer) return kRPErrArgument;
  CSMemCollection* pool = PoolOf(context, kind);
  if (!pool) {
    context->lastError = kRPErrNoMemory;
    return kCSErrNoMemory;
  }
  const bool render_list = kind == kMemRenderList;
  CSMemBlock* b = nullptr;
  int32_t st = pool->AllocateBlock(size, 0, &b, kSource, render_list ? 50 : 54);
  if (st < 0 && render_list) {
    // The budget is short: free what the current page's stores can spare.
    if (RLPageLink* page = RBPACurrentPage(context)) {
      uint32_t available = Available(pool);
      if (RLDEVICE* black = page->BlackList()) {
        RLReclaim(black, size - available);
        // Read again, as the black store may have given memory back. For 1000 bytes with 300 free,
        // black is asked for 700; if 800 are free then, colour is asked for 200.
        available = Available(pool);
      }
      if (size >= available)
        if (RLDEVICE* colour = page->ColourList()) RLReclaim(colour, size - available);
    }
    st = pool->AllocateBlock(size, 0, &b, kSource, 80);
  }
  if (st < 0) {
    context->lastError = kRPErrNoMemory;
    return st;
  }
  void* p = b->Lock();
  if (!p) {
    pool->FreeBlock(b);
    context->lastError = kRPErrNoMemory;
    return -13;
  }
  *block = b;
  *pointer = p;
  return 0;
}

int32_t RBPAFree(DeviceContext* context, CSMemBlock** block, uint16_t kind) {
  if (!block || !*block) return 0;
  (*block)->Unlock();
  // kind must be the one given to RBPAAlloc, since it picks the pool the block goes back to.
  if (CSMemCollection* pool = context ? PoolOf(context, kind) : nullptr) pool->FreeBlock(*block);
  *block = nullptr;
  return 0;
}

int32_t RBPAResize(DeviceContext* context, CSMemBlock** block, void** pointer, uint16_t, uint32_t size) {
  if (!context || !block || !*block || !pointer) return kRPErrArgument;
  CSMemBlock* b = *block;
  if (size == b->GetSize()) return 0;
  // The block may move, so it is unlocked for the resize and locked again even when that failed.
  // The caller must take the new pointer and still check the status.
  b->Unlock();
  int32_t st = b->Reallocate(size, 0);
  *pointer = b->Lock();
  if (!*pointer) {
    context->lastError = kRPErrNoMemory;
    return -13;
  }
  return st;
}

int32_t RBPAWriteRecord(uint8_t layer, DeviceContext* context, const void* bytes, uint16_t size, uint32_t* offset) {
  if (!context) return kRPErrArgument;
  const uint32_t available = Available(context->pool2);
  RLPageLink* page = RBPACurrentPage(context);
  // This route does not look at layer, and it is the one that passes offset on; the store route
  // leaves *offset untouched.
  if (context->directSaving || context->savePages) {
    int32_t st = SFWriteData(context, context->spoolFile, size, bytes, offset);
    if (st < 0) {
      context->lastError = kRPErrWrite;
      return kRPErrWrite;
    }
    if (page) page->AddRecordLength(size);
    return st;
  }
  if (layer != 1 && layer != 2) return kRPErrLayer;
  RLDEVICE* store = !page ? nullptr : layer == 1 ? page->BlackList() : page->ColourList();
  if (!store) {
    context->lastError = kRPErrArgument;
    return kRPErrArgument;
  }
  return RLWriteBlock(store, bytes, size, available);
}

int32_t RBPASpillWrite(DeviceContext* context, const void* bytes, uint16_t size) {
  if (!context || (!bytes && size)) return -1;
  const std::string name = SpillName(*context);
  win::HFILE file = context->spillHandle;
  int32_t end = HasFile(file) ? win::_llseek(file, 0, win::FILE_END) : win::HFILE_ERROR;
  if (end < 0 && !name.empty()) {
    // The handle was lost: the file is found again by its name.
    win::HFILE again = win::_lopen(name.c_str(), win::OF_READWRITE);
    if (HasFile(again)) {
      if (HasFile(file) && file != again) win::_lclose(file);
      file = context->spillHandle = again;
      end = win::_llseek(file, 0, win::FILE_END);
    }
  }
  // Offsets already handed out depend on the file's end matching spillLength. With 4096 recorded
  // bytes, an end at 5000 is a failure; with none recorded, the same end restarts the file.
  if (end < 0 || static_cast<uint32_t>(end) != context->spillLength) {
    // A file that holds bytes nobody recorded is started again; one that
    // lost recorded bytes cannot be trusted.
    if (context->spillLength != 0 || !HasFile(file) || name.empty()) return FailSpillWrite(context);
    win::_lclose(file);
    context->spillHandle = win::HFILE_ERROR;
    win::OpenFile(name.c_str(), win::OF_DELETE);
    file = win::OpenFile(name.c_str(), win::OF_CREATE | win::OF_READWRITE);
    if (!HasFile(file)) return FailSpillWrite(context);
    context->spillHandle = file;
    end = win::_llseek(file, 0, win::FILE_END);
    if (end != 0) return FailSpillWrite(context);
  }
  // Offsets are returned and sought as int32_t, with negatives meaning failure, so the file must
  // stay within 2147483647 bytes. The 64-bit sum cannot wrap.
  if (uint64_t{context->spillLength} + size > INT32_MAX) return FailSpillWrite(context);
  if (win::_lwrite(file, bytes, size) != size) {
    win::_lclose(file);
    // One retry on a fresh handle. Seeking to end makes it write over whatever part of the bytes
    // the first attempt left.
    context->spillHandle = file = win::_lopen(name.c_str(), win::OF_READWRITE);
    if (!HasFile(file) || win::_llseek(file, end, win::FILE_BEGIN) != end || win::_lwrite(file, bytes, size) != size)
      return FailSpillWrite(context);
  }
  const uint32_t at = context->spillLength;
  context->spillLength += size;
  return static_cast<int32_t>(at);
}

int32_t RBPASpillRead(DeviceContext* context, void* buffer, uint32_t offset, uint16_t size) {
  if (!context || !buffer) return 0;
  const win::HFILE file = context->spillHandle;
  // The bound keeps the cast from turning negative. A short read counts as a failure.
  if (HasFile(file) && offset <= INT32_MAX &&
      win::_llseek(file, static_cast<int32_t>(offset), win::FILE_BEGIN) == static_cast<int32_t>(offset) &&
      win::_lread(file, buffer, size) == size)
    return 1;
  if (!OwnedBySpoolFile(*context, file)) DropSpillFile(context);
  return 0;
}
