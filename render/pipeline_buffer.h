/*
 * Ties one RBPAAlloc block to a scope, so that early returns free it too; it cannot be copied,
 * since two owners would free the same block.
 */
#pragma once
// A temporary block of pipeline memory, freed when it goes out of scope.
#include <cstdint>

#include "render/rbpastub.h"

class PipelineBuffer {
 public:
  PipelineBuffer(DeviceContext* context, uint32_t size, uint16_t kind = kMemRenderList) : context_(context), kind_(kind) {
    void* p = nullptr;
    // On failure data_ stays null, so test the buffer before using it.
    if (RBPAAlloc(context, &block_, &p, kind, size) >= 0) data_ = static_cast<uint8_t*>(p);
  }
  ~PipelineBuffer() { RBPAFree(context_, &block_, kind_); }
  PipelineBuffer(const PipelineBuffer&) = delete;
  PipelineBuffer& operator=(const PipelineBuffer&) = delete;

  uint8_t* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  DeviceContext* context_;
  uint16_t kind_;
  CSMemBlock* block_ = nullptr;
  uint8_t* data_ = nullptr;
};
