#pragma once
// Pipeline memory and the spill file: every allocation of the recording and
// rendering pipeline comes from the context's two pools through here, and
// every recorded block leaves through RBPAWriteRecord.
#include <cstdint>

class CSMemBlock;
class RLPageLink;
struct DeviceContext;

// Memory kinds: general memory (pool 2036) and budgeted render-list memory
// (pool 2040).
enum : uint16_t { kMemGeneral = 1, kMemGeneral2 = 2, kMemRenderList = 3 };

// A zero-filled block, locked. Render-list memory that the budget refuses
// is reclaimed from the current page's stores (black, then colour) and
// asked for once more. 0; a failure stores -1612 in the context and answers
// the pool's status, or -13 when the block gives no address. Size 0
// answers 0 and nulls.
int32_t RBPAAlloc(DeviceContext* context, CSMemBlock** block, void** pointer, uint16_t kind, uint32_t size);
// Frees and clears the caller's block; a null block does nothing.
int32_t RBPAFree(DeviceContext* context, CSMemBlock** block, uint16_t kind);
// 0 when the size is unchanged, else the pool's status; -13 (and -1612 in
// the context) when the block gives no address afterwards.
int32_t RBPAResize(DeviceContext* context, CSMemBlock** block, void** pointer, uint16_t kind, uint32_t size);

// Routes a recorded block: to the front-end spool file while pages are
// saved (offset: where the bytes landed), else into the current page's
// store of the layer. The bytes written, 0, or a status (-1613, -1614).
int32_t RBPAWriteRecord(uint8_t layer, DeviceContext* context, const void* bytes, uint16_t size, uint32_t* offset);

// Appends to the spill file: the offset of the bytes, or -1 (-1613 in the
// context; the file is then closed and deleted).
int32_t RBPASpillWrite(DeviceContext* context, const void* bytes, uint16_t size);
// Reads size bytes at offset: 1, or 0 (the spill file is then closed and
// deleted).
int32_t RBPASpillRead(DeviceContext* context, void* buffer, uint32_t offset, uint16_t size);

// The page the context's job is recording or rendering, or null.
RLPageLink* RBPACurrentPage(const DeviceContext* context);
