#pragma once
// What the recording layer needs of the playback driver's page: the two
// layer stores and the length of the page's spool record. The driver's job
// record (DDIJOBDATA, which the context's jobData names) begins with
// RLJobHead, and its page implements RLPageLink.
#include <cstdint>

struct RLDEVICE;

class RLPageLink {
 public:
  // The render-list store of layer 1 and of layer 2; null when not open.
  virtual RLDEVICE* BlackList() = 0;
  virtual RLDEVICE* ColourList() = 0;
  // Adds bytes written into the front-end spool file to the page's record.
  virtual void AddRecordLength(uint32_t bytes) = 0;

 protected:
  ~RLPageLink() = default;
};

struct RLJobHead {
  uint8_t bandState;         // 0 before a page, 1 scan pass, 2 recording
  RLPageLink* currentPage;   // the page being recorded, rendered or read back
};
