#pragma once
#include <cstdint>

#include "engine/common/list.h"
#include "engine/prncore_api.h"

class PreviewPageImage;
struct DeviceContext;

// A recorded page of the drawing-interface driver. The engine only orders
// pages and tells each when and how often to play; the driver's page plays
// itself to the virtual printer. The operations keep this order.
class PRNCORE_API Page {
 public:
  // The driver's own set-up of a page; the engine never calls it.
  virtual int32_t Open(DeviceContext* context, uint16_t page_number, Page* previous);
  virtual ~Page();
  // Plays the page once; last_pass is non-zero on its last play. The engine
  // passes no image and image_only 0.
  virtual int32_t Render(DeviceContext* context, uint16_t page_number, int32_t last_pass, PreviewPageImage* image,
                         int32_t image_only) = 0;
  // Releases what the page holds after playing; forget_current is non-zero
  // when the page is dropped without being played.
  virtual int32_t Close(DeviceContext* context, int32_t forget_current) = 0;
};

// The pages of a document, 1-based. The list owns the pages it holds.
class PRNCORE_API PageList {
 public:
  PageList() = default;
  // Deletes the pages still held, without closing them.
  ~PageList();
  PageList(const PageList&) = delete;
  PageList& operator=(const PageList&) = delete;

  // 0, or -3 when no room is left (the page stays the caller's).
  int32_t AddHead(Page* page) { return list_.AddHead(page); }
  int32_t AddTail(Page* page) { return list_.AddTail(page); }
  uint16_t Count() const { return list_.Count(); }

  // The n-th page: 0 counts as 1, n above the count gives the last page;
  // null when the list is empty. The hints say how the caller walks
  // (backward, two pages at a time). A forward walk one page at a time costs
  // one step per page; the others start from the head, which on the pages
  // of one document costs nothing next to playing them.
  Page* Peek(uint16_t n, bool backward, bool two_steps);

  // Takes every page off the list from the head: each becomes the context's
  // current page, is closed as dropped and deleted. The current page is
  // cleared at the end. 0.
  int32_t DestroyPageList(DeviceContext* context);

 private:
  List list_;
};
