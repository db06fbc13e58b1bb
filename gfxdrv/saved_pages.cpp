/*
 * Empties a context's saved-page list, walking it from the head.
 */
#include "gfxdrv/saved_pages.h"

#include "engine/dev_cont.h"
#include "gfxdrv/pool_memory.h"

void FreeSavedPages(DeviceContext* dc) {
  auto* node = static_cast<SavedPage*>(dc->savedPagesHead);
  for (uint32_t i = 0; node && i < dc->pageCount; ++i) {
    // Read before the free, because the node lies inside that block.
    SavedPage* next = node->next;
    PoolFree(dc, node->block);
    node = next;
  }
  dc->savedPagesHead = dc->savedPagesTail = nullptr;
}
