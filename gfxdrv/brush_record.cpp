/*
 * Releases brush records from the list inwards, down to bitmaps and palettes, accepting null at
 * each level; bits a descriptor does not own are left alone. Draining a list relies on GetHead
 * removing what it returns.
 */
#include "gfxdrv/brush_record.h"

#include "engine/common/list.h"

void FreeBitmapDesc(BITMAPDESC* desc) {
  if (!desc) return;
  if (desc->ownsBits) delete[] desc->bits;
  delete[] desc->palette;
  delete desc;
}

void FreeBrushRecord(BRUSHRECORD* record) {
  if (!record) return;
  FreeBitmapDesc(record->pattern);
  FreeBitmapDesc(record->mask);
  delete record;
}

void FreeBrushList(List* brushes) {
  if (!brushes) return;
  while (void* item = brushes->GetHead()) FreeBrushRecord(static_cast<BRUSHRECORD*>(item));
  delete brushes;
}
