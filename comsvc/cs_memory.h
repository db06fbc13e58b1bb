#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "comsvc/cs_types.h"

// Byte routines. Note the order of CSCopyMemory: source first.
COMSVC_API void CSZeroMemory(void* dst, uint32_t n);
COMSVC_API void CSSetMemory(void* dst, uint32_t n, uint8_t value);
COMSVC_API void CSCopyMemory(const void* src, void* dst, uint32_t n);  // overlapping ranges allowed
COMSVC_API void CSFlipMemory(void* dst, const void* src, uint32_t n);  // dst = ~src; src may equal dst
COMSVC_API void CSOrMemory(void* dst, const void* src, uint32_t n);    // dst |= src
COMSVC_API void CSMergeOrMemory(void* dst, const void* a, const void* b, uint32_t n);  // dst = a | b
COMSVC_API int32_t CSCompareMemory(const void* a, const void* b, uint32_t n);          // 0 when equal
COMSVC_API int32_t CSIsAllZeros(const void* p, uint32_t n);  // 0 when every byte is 0x00
COMSVC_API int32_t CSIsAllFFs(const void* p, uint32_t n);    // 0 when every byte is 0xFF
COMSVC_API int32_t CSIsValidReadPtr(const void* p, uint32_t n);
COMSVC_API int32_t CSIsValidWritePtr(void* p, uint32_t n);

// Movable memory objects: allocated zero-filled, locked for an address.
struct CSMemObjectRec;
using CSMemObject = CSMemObjectRec*;
COMSVC_API int32_t CSAllocMemory(uint32_t size, uint32_t alignment, CSMemObject* out, void* reserved);
COMSVC_API int32_t CSLockMemory(CSMemObject object, void** address);
COMSVC_API int32_t CSUnlockMemory(CSMemObject object);
COMSVC_API int32_t CSDisposeMemory(CSMemObject object);  // -5 while still locked
COMSVC_API int32_t CSValidMemory(CSMemObject object);    // non-zero for a live object

class CSMemCollection;

// A movable block of memory; new memory is zero-filled.
class COMSVC_API CSMemBlock {
 public:
  CSMemBlock() = default;
  ~CSMemBlock();
  CSMemBlock(const CSMemBlock&) = delete;
  CSMemBlock& operator=(const CSMemBlock&) = delete;

  int32_t Allocate(uint32_t size, uint32_t flags, const char* file, int line);
  // Keeps the contents up to the smaller size; grown bytes are zero.
  int32_t Reallocate(uint32_t size, uint32_t flags);
  void* Lock();  // null when nothing is allocated
  void Unlock();
  void Free();
  uint32_t GetSize() const { return size_; }
  uint32_t LockCount() const { return locks_; }

 private:
  friend class CSMemCollection;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t size_ = 0;
  uint32_t locks_ = 0;
  CSMemCollection* owner_ = nullptr;  // charged for the block's bytes
};

// Gives blocks, optionally within a byte budget, and frees every block it
// gave with itself.
class COMSVC_API CSMemCollection {
 public:
  static constexpr int32_t kNoBudget = -1;
  explicit CSMemCollection(int32_t budget = kNoBudget);
  ~CSMemCollection();
  CSMemCollection(const CSMemCollection&) = delete;
  CSMemCollection& operator=(const CSMemCollection&) = delete;

  // -3 when the request is larger than the budget has left, or no memory.
  int32_t AllocateBlock(uint32_t size, uint32_t flags, CSMemBlock** out, const char* file, int line);
  // -4 for a block this collection did not give.
  int32_t FreeBlock(CSMemBlock* block);
  // Bytes the budget has left (INT32_MAX without a budget).
  int32_t BytesLeft() const;
  // Non-zero while blocks are still out.
  int32_t InUse() const { return blocks_.empty() ? 0 : 1; }

 private:
  friend class CSMemBlock;
  bool Charge(int64_t delta);
  int64_t budget_;
  int64_t used_ = 0;
  std::vector<std::unique_ptr<CSMemBlock>> blocks_;
};

// A named block of memory shared by processes; zero-filled (and given to
// the initialiser) when the first process opens it.
class COMSVC_API CSSharedMemBlock {
 public:
  using Initializer = void (*)(void* memory, uint32_t size);
  CSSharedMemBlock(int32_t* err, const char16_t* name, uint32_t size, Initializer init = nullptr);
  ~CSSharedMemBlock();
  CSSharedMemBlock(const CSSharedMemBlock&) = delete;
  CSSharedMemBlock& operator=(const CSSharedMemBlock&) = delete;

  void* Lock();
  void Unlock() {}
  bool Created() const { return created_; }

 private:
  struct Impl;
  Impl* impl_ = nullptr;
  bool created_ = false;
};
