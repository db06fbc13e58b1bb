/*
 * Looks up pages by number and empties the list, deleting the pages it owns.
 */
#include "engine/dev_cont.h"
#include "engine/page.h"

int32_t Page::Open(DeviceContext*, uint16_t, Page*) { return 0; }

Page::~Page() = default;

PageList::~PageList() {
  while (void* page = list_.GetHead()) delete static_cast<Page*>(page);
}

Page* PageList::Peek(uint16_t n, bool, bool) {
  const uint16_t count = list_.Count();
  if (count == 0) return nullptr;
  if (n == 0) n = 1;
  if (n > count) n = count;
  // The list counts from 0, so page 1 is position 0.
  return static_cast<Page*>(list_.Peek(static_cast<uint16_t>(n - 1)));
}

int32_t PageList::DestroyPageList(DeviceContext* context) {
  while (Page* page = static_cast<Page*>(list_.GetHead())) {
    if (context) context->currentPage = page;
    page->Close(context, 1);
    delete page;
  }
  // The last page set as current has been deleted, so the context must not keep pointing at it.
  if (context) context->currentPage = nullptr;
  return 0;
}
