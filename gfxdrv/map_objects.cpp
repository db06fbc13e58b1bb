// Pens and brushes of the mapped drawing calls, and where they draw.
#include <new>

#include "comsvc/cs_handles.h"
#include "gfxdrv/map_surface.h"
#include "gfxdrv/mapddi.h"

// Makes pens and brushes that last for one mapped call. Each is realised for the device context on
// creation, and its deleter takes that back before freeing the memory, so the context must outlive
// it. A failure gives an empty pointer.
void PenDeleter::operator()(PhysicalPen* pen) const {
  RealizeObject(dc, -kPenObject, pen, nullptr, nullptr);
  delete pen;
}

void BrushDeleter::operator()(PhysicalBrush* brush) const {
  RealizeObject(dc, -kBrushObject, brush, nullptr, nullptr);
  delete brush;
}

TempPen CreateLinePen(DeviceContext* dc, uint32_t colour) {
  LogicalPen logical{kSolidPen, 0, 0, colour};
  TempPen pen(new (std::nothrow) PhysicalPen{}, PenDeleter{dc});
  if (!pen) return pen;
  // A pen that was not realised must not reach PenDeleter, which would ask the device to delete
  // it.
  if (RealizeObject(dc, kPenObject, &logical, pen.get(), nullptr) == 0) {
    delete pen.release();  // nothing was realised to delete
    return TempPen(nullptr, PenDeleter{dc});
  }
  return pen;
}

TempBrush CreateBrushFromDDI(DeviceContext* dc, const BRUSHRECORD& record) {
  // The solid brush stands for any kind not handled below.
  LogicalBrush logical{kSolidBrush, record.solidColour, 0, 0};
  std::unique_ptr<PatternCopy> pattern;
  uint32_t handle = 0;
  if (record.kind == kBrushHatched) {
    logical = {kHatchedBrush, record.foreground, static_cast<uint16_t>(record.hatchStyle), record.background};
  } else if (record.kind == kBrushPattern) {
    if (!record.pattern || !(pattern = CreatePatternBitmap(record.pattern))) return TempBrush(nullptr, BrushDeleter{dc});
    // The handle refers to the header inside pattern, so both must last until the brush is
    // realised. It is freed afterwards whether that worked or not.
    handle = CSHandleNew(&pattern->header, kPatternHandleKind);
    if (!handle) return TempBrush(nullptr, BrushDeleter{dc});
    logical = {kPatternBrush, handle, 0, record.background};
  }
  auto* brush = new (std::nothrow) PhysicalBrush{};
  const bool made = brush && RealizeObject(dc, kBrushObject, &logical, brush, nullptr) != 0;
  if (handle) CSHandleFree(handle);
  if (!made) {
    delete brush;
    return TempBrush(nullptr, BrushDeleter{dc});
  }
  return TempBrush(brush, BrushDeleter{dc});
}
