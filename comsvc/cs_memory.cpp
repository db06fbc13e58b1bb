/*
 * Fills, combines and compares raw bytes, and hands out zero-filled memory in three forms. Objects
 * from CSAllocMemory are kept in a global set, so that the lock, unlock and dispose calls can tell
 * a live one from a stale one. CSMemBlock does the allocating both for them and for
 * CSMemCollection, whose blocks report their size changes through Charge to keep a running total
 * against a budget. CSSharedMemBlock stands apart and wraps a named mapping of the platform layer.
 */
#include "comsvc/cs_memory.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/win/shared_memory.h"

void CSZeroMemory(void* dst, uint32_t n) {
  if (dst && n) std::memset(dst, 0, n);
}

void CSSetMemory(void* dst, uint32_t n, uint8_t value) {
  if (dst && n) std::memset(dst, value, n);
}

void CSCopyMemory(const void* src, void* dst, uint32_t n) {
  if (src && dst && n) std::memmove(dst, src, n);
}

void CSFlipMemory(void* dst, const void* src, uint32_t n) {
  if (!dst || !src) return;
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  for (uint32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(~s[i]);
}

void CSOrMemory(void* dst, const void* src, uint32_t n) {
  if (!dst || !src) return;
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  for (uint32_t i = 0; i < n; ++i) d[i] |= s[i];
}

void CSMergeOrMemory(void* dst, const void* a, const void* b, uint32_t n) {
  if (!dst || !a || !b) return;
  auto* d = static_cast<uint8_t*>(dst);
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  for (uint32_t i = 0; i < n; ++i) d[i] = x[i] | y[i];
}

// Tells only equal from unequal: a difference gives 1, without the ordering memcmp has. For a
// length above 0, two nulls are equal and a null against an address is not.
int32_t CSCompareMemory(const void* a, const void* b, uint32_t n) {
  if (n == 0) return 0;
  if (!a || !b) return a == b ? 0 : 1;
  return std::memcmp(a, b, n) == 0 ? 0 : 1;
}

namespace {

// Answers 0 when the bytes match and 1 otherwise, the reverse of a truth value. Null counts as a
// mismatch, but a length of 0 at a real address counts as a match.
int32_t AllBytes(const void* p, uint32_t n, uint8_t v) {
  if (!p) return 1;
  auto* b = static_cast<const uint8_t*>(p);
  for (uint32_t i = 0; i < n; ++i)
    if (b[i] != v) return 1;
  return 0;
}

}  // namespace

int32_t CSIsAllZeros(const void* p, uint32_t n) { return AllBytes(p, n, 0x00); }
int32_t CSIsAllFFs(const void* p, uint32_t n) { return AllBytes(p, n, 0xFF); }
int32_t CSIsValidReadPtr(const void* p, uint32_t) { return p != nullptr; }
int32_t CSIsValidWritePtr(void* p, uint32_t) { return p != nullptr; }

// ---- movable memory objects ----

struct CSMemObjectRec {
  CSMemBlock block;
};

namespace {

// Live objects, so that CSValidMemory can answer for a stale handle
// without touching freed memory.
std::mutex g_objects_lock;
// Allocated once and never deleted, so the set is still there for calls made while static objects
// are destroyed at exit.
std::unordered_set<CSMemObject>& Objects() {
  static auto* set = new std::unordered_set<CSMemObject>();
  return *set;
}

bool Live(CSMemObject o) {
  std::lock_guard<std::mutex> g(g_objects_lock);
  return o && Objects().count(o);
}

}  // namespace

int32_t CSAllocMemory(uint32_t size, uint32_t, CSMemObject* out, void*) {
  if (!out) return kCSErrBadArg;
  *out = nullptr;
  auto* o = new (std::nothrow) CSMemObjectRec();
  if (!o) return kCSErrNoMemory;
  if (o->block.Allocate(size, 0, nullptr, 0) != 0) {
    delete o;
    return kCSErrNoMemory;
  }
  std::lock_guard<std::mutex> g(g_objects_lock);
  Objects().insert(o);
  *out = o;
  return kCSOk;
}

int32_t CSLockMemory(CSMemObject object, void** address) {
  if (!address) return kCSErrBadArg;
  *address = nullptr;
  if (!Live(object)) return kCSErrBadArg;
  *address = object->block.Lock();
  return *address ? kCSOk : kCSErrNoMemory;
}

int32_t CSUnlockMemory(CSMemObject object) {
  if (!Live(object)) return kCSErrBadArg;
  object->block.Unlock();
  return kCSOk;
}

int32_t CSDisposeMemory(CSMemObject object) {
  {
    // The check and the erase share one hold of the lock, so of two calls for the same object only
    // one gets as far as delete.
    std::lock_guard<std::mutex> g(g_objects_lock);
    if (!object || !Objects().count(object)) return kCSErrBadArg;
    if (object->block.LockCount() != 0) return kCSErrRefused;
    Objects().erase(object);
  }
  delete object;
  return kCSOk;
}

int32_t CSValidMemory(CSMemObject object) { return Live(object) ? 1 : 0; }

// ---- blocks and collections ----

CSMemBlock::~CSMemBlock() { Free(); }

// The old contents go first, so a failed call leaves the block empty rather than as it was. The
// charge is taken before the memory and handed back if the allocation fails.
int32_t CSMemBlock::Allocate(uint32_t size, uint32_t, const char*, int) {
  Free();
  if (owner_ && !owner_->Charge(size)) return kCSErrNoMemory;
  // A size of 0 still gets one byte, so that Lock has an address to give and null keeps meaning
  // that nothing is allocated.
  data_.reset(new (std::nothrow) uint8_t[size ? size : 1]());
  if (!data_) {
    if (owner_) owner_->Charge(-int64_t(size));
    return kCSErrNoMemory;
  }
  size_ = size;
  return kCSOk;
}

// Builds the new buffer beside the old one, so a failure leaves contents, size and charge as they
// were. Growth is charged before allocating, a shrink credited only after it: from 100 to 160
// bytes asks the owner for 60, from 100 to 40 gives 60 back. Addresses from an earlier Lock do not
// survive a change of size.
int32_t CSMemBlock::Reallocate(uint32_t size, uint32_t) {
  if (size == size_ && data_) return kCSOk;
  int64_t delta = int64_t(size) - int64_t(size_);
  if (owner_ && delta > 0 && !owner_->Charge(delta)) return kCSErrNoMemory;
  std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[size ? size : 1]());
  if (!fresh) {
    if (owner_ && delta > 0) owner_->Charge(-delta);
    return kCSErrNoMemory;
  }
  if (data_) std::memcpy(fresh.get(), data_.get(), size < size_ ? size : size_);
  if (owner_ && delta < 0) owner_->Charge(delta);
  data_ = std::move(fresh);
  size_ = size;
  return kCSOk;
}

void* CSMemBlock::Lock() {
  if (!data_) return nullptr;
  ++locks_;
  return data_.get();
}

void CSMemBlock::Unlock() {
  if (locks_) --locks_;
}

void CSMemBlock::Free() {
  if (owner_ && size_) owner_->Charge(-int64_t(size_));
  data_.reset();
  size_ = 0;
  locks_ = 0;
}

CSMemCollection::CSMemCollection(int32_t budget) : budget_(budget) {}

CSMemCollection::~CSMemCollection() {
  for (auto& b : blocks_) b->owner_ = nullptr;  // nothing left to charge
}

// Only growth can be refused. With a budget of 100 and 80 used, 30 more is refused and the total
// stays 80, while 20 more just fits.
bool CSMemCollection::Charge(int64_t delta) {
  if (delta > 0 && budget_ >= 0 && used_ + delta > budget_) return false;
  used_ += delta;
  return true;
}

int32_t CSMemCollection::AllocateBlock(uint32_t size, uint32_t flags, CSMemBlock** out, const char* file, int line) {
  if (!out) return kCSErrBadArg;
  *out = nullptr;
  std::unique_ptr<CSMemBlock> b(new (std::nothrow) CSMemBlock());
  if (!b) return kCSErrNoMemory;
  // Set before Allocate, or the block's bytes would not be charged to this collection.
  b->owner_ = this;
  int32_t st = b->Allocate(size, flags, file, line);
  if (st != kCSOk) {
    b->owner_ = nullptr;
    return st;
  }
  *out = b.get();
  blocks_.push_back(std::move(b));
  return kCSOk;
}

int32_t CSMemCollection::FreeBlock(CSMemBlock* block) {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].get() == block) {
      // The last block moves into the gap, so order is not kept. The removed block is deleted on
      // the way, and its destructor credits its bytes back.
      blocks_[i] = std::move(blocks_.back());
      blocks_.pop_back();
      return kCSOk;
    }
  }
  return kCSErrBadArg;
}

int32_t CSMemCollection::BytesLeft() const {
  if (budget_ < 0) return INT32_MAX;
  return static_cast<int32_t>(budget_ - used_);
}

// ---- shared blocks ----

struct CSSharedMemBlock::Impl {
  std::unique_ptr<win::SharedMemory> mem;
};

CSSharedMemBlock::CSSharedMemBlock(int32_t* err, const char16_t* name, uint32_t size, Initializer init) {
  int32_t st = kCSErrBadArg;
  if (name && size) {
    impl_ = new Impl();
    impl_->mem = win::SharedMemory::Open(name, size, &created_, [init](void* p, size_t n) {
      if (init) init(p, static_cast<uint32_t>(n));
    });
    st = impl_->mem ? kCSOk : kCSErrRefused;
  }
  if (err) *err = st;
}

CSSharedMemBlock::~CSSharedMemBlock() { delete impl_; }

void* CSSharedMemBlock::Lock() { return impl_ && impl_->mem ? impl_->mem->data() : nullptr; }
