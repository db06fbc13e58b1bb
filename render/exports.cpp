// RENDPIPE's exported entries. Each runs its body guarded: an exception
// fails the call with the entry's failure answer and never leaves the
// library. Memory that cannot be had is also kept as the job's last error,
// as pipeline memory that runs out is, so the job fails with its reason
// instead of printing a page with drawings missing.
#include <new>

#include "engine/dev_cont.h"
#include "render/page_recorder.h"
#include "render/rl_store.h"
#include "render/rp_bodies.h"

namespace {

// The first failure wins: a lastError already below zero is kept, so a later shortage does not
// hide the earlier reason.
void NoteNoMemory(DeviceContext* context) {
  if (context && context->lastError >= 0) context->lastError = kRPErrNoMemory;
}

// The jobs a recorder's pages draw for.
struct RecorderJobs {
  // Read only when the note is made, after the body has thrown, so it sees the recorder and direct
  // pointers as the body left them.
  const RBDEVICE* device;
  void operator()() const {
    if (!device) return;
    if (device->recorder) NoteNoMemory(device->recorder->context);
    if (device->direct) NoteNoMemory(device->direct->context);
  }
};

// The job a render-list store belongs to.
struct StoreJob {
  // The store carries its own context, which lets entries without a context argument still reach
  // the job.
  const RLDEVICE* store;
  void operator()() const {
    if (store) NoteNoMemory(store->context);
  }
};

// For entries whose guard leaves the job's last error alone, so that an exception shows at most in
// the answer.
struct NoJob {
  void operator()() const {}
};

// R is deduced from the failure value alone, so callers spell out its type to match their own
// return type. Being noexcept, it would end the process if a note threw; the notes here only test
// pointers and store an error code.
template <class R, class Note, class Body>
R Guarded(R failure, Note note, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // Only a failed allocation is noted. Any other exception lands in the empty handler below and
    // shows just as the failure answer.
    note();
  } catch (...) {
  }
  return failure;
}

// Answered by RBPixel and RBExtTextOut when they fail; the other uint32_t entries, RBRealizeObject
// and RLModuleRenderType, answer 0 instead.
constexpr uint32_t kFailedExtent = 0x80000000u;

}  // namespace

extern "C" {

int32_t RLOpenPage(RLDEVICE* store, PAGESTUFFtag* page, uint32_t render_type, const void* palette,
                   DeviceContext* context) {
  // The note uses the context argument rather than store->context, so it does not depend on how
  // far the body got in setting up the store. The rendpipe:: qualifier is needed as well: the bare
  // name would find this entry and recurse.
  return Guarded(
      int32_t{kRPErrBlock}, [context] { NoteNoMemory(context); },
      [&] { return rendpipe::RLOpenPage(store, page, render_type, palette, context); });
}

// Any exception answers kRPErrNoMemory here, where the other store entries answer kRPErrBlock; the
// job's last error still changes only for a failed allocation.
int32_t RLWriteBlock(RLDEVICE* store, const void* bytes, uint16_t size, uint32_t available) {
  return Guarded(int32_t{kRPErrNoMemory}, StoreJob{store},
                 [&] { return rendpipe::RLWriteBlock(store, bytes, size, available); });
}

int32_t RLSpoolBlock(RLDEVICE* store, const void* trailer, uint16_t size, uint32_t not_read) {
  return Guarded(int32_t{kRPErrBlock}, StoreJob{store},
                 [&] { return rendpipe::RLSpoolBlock(store, trailer, size, not_read); });
}

int32_t RLRenderRPL(RLDEVICE* store, uint16_t band, DEVBITMAP* bitmap, uint16_t first, uint16_t last) {
  return Guarded(int32_t{kRPErrBlock}, StoreJob{store},
                 [&] { return rendpipe::RLRenderRPL(store, band, bitmap, first, last); });
}

// The store is at hand, yet the guard makes no note: a failed allocation while freeing a band is
// told by the answer only.
int32_t RLFreeRPL(RLDEVICE* store, uint16_t band) {
  return Guarded(int32_t{kRPErrBlock}, NoJob{}, [&] { return rendpipe::RLFreeRPL(store, band); });
}

int32_t RLClosePage(RLDEVICE* store, DeviceContext* context) {
  return Guarded(int32_t{kRPErrBlock}, NoJob{}, [&] { return rendpipe::RLClosePage(store, context); });
}

int32_t RBOpenPage(RBDEVICE* device, PAGESTUFFtag* page, uint32_t render_type, const void* palette,
                   DeviceContext* context) {
  return Guarded(
      int32_t{kRPErrNoMemory}, [context] { NoteNoMemory(context); },
      [&] { return rendpipe::RBOpenPage(device, page, render_type, palette, context); });
}

// Unlike RLClosePage, a shortage while closing is noted in the job. It goes through the context
// argument, so it works whatever the body has done to device->recorder.
int32_t RBClosePage(RBDEVICE* device, DeviceContext* context) {
  return Guarded(
      int32_t{kRPErrNoMemory}, [context] { NoteNoMemory(context); },
      [&] { return rendpipe::RBClosePage(device, context); });
}

// A shortage is noted in the contexts reached through the device, not in the context argument;
// RBNTTextOut and RBExtTextOut do the same.
uint32_t RBPixel(RBDEVICE* device, DeviceContext* context, int16_t x, int16_t y, uint32_t colour, const DRAWMODE* mode,
                 uint16_t w, uint16_t h) {
  return Guarded(kFailedExtent, RecorderJobs{device},
                 [&] { return rendpipe::RBPixel(device, context, x, y, colour, mode, w, h); });
}

// The failure is written uint16_t{0} because a plain 0 would make Guarded answer an int.
uint16_t RBOutput(RBDEVICE* device, void* target, uint16_t style, uint16_t count, CVPOINT* points, const void* pen,
                  void* brush, const DRAWMODE* mode, const CVRECT* clip, const CVPENSTYLE* pen_style,
                  const void* polygon_counts, uint32_t clip_region) {
  return Guarded(uint16_t{0}, RecorderJobs{device}, [&] {
    return rendpipe::RBOutput(device, target, style, count, points, pen, brush, mode, clip, pen_style, polygon_counts,
                              clip_region);
  });
}

uint32_t RBRealizeObject(RBDEVICE* device, void* target, int16_t style, const void* logical, void* physical,
                         const void* text_xform) {
  return Guarded(uint32_t{0}, RecorderJobs{device},
                 [&] { return rendpipe::RBRealizeObject(device, target, style, logical, physical, text_xform); });
}

// Capturing the arguments by reference is sound because Guarded runs the body before it returns
// and keeps no copy of it.
int32_t RBBitBlt(RBDEVICE* device, void* target, int16_t dest_x, int16_t dest_y, const DEVBITMAP* source,
                 uint16_t src_x, uint16_t src_y, uint16_t x_ext, uint16_t y_ext, int32_t rop, void* brush,
                 const DRAWMODE* mode, uint16_t scale) {
  return Guarded(int32_t{0}, RecorderJobs{device}, [&] {
    return rendpipe::RBBitBlt(device, target, dest_x, dest_y, source, src_x, src_y, x_ext, y_ext, rop, brush, mode,
                              scale);
  });
}

uint16_t RBStretchDIBits(RBDEVICE* device, void* target, int32_t get, int16_t dest_x, int16_t dest_y, uint16_t dest_xe,
                         uint16_t dest_ye, uint16_t src_x, uint16_t src_y, uint16_t src_xe, uint16_t src_ye,
                         const void* bits, const void* info, const void* translate, uint32_t rop, void* brush,
                         const DRAWMODE* mode, const CVRECT* clip, int32_t synthesis, REFINAHANDLE* refina,
                         int32_t black_lift) {
  return Guarded(uint16_t{0}, RecorderJobs{device}, [&] {
    return rendpipe::RBStretchDIBits(device, target, get, dest_x, dest_y, dest_xe, dest_ye, src_x, src_y, src_xe,
                                     src_ye, bits, info, translate, rop, brush, mode, clip, synthesis, refina,
                                     black_lift);
  });
}

int32_t RBNTTextOut(RBDEVICE* device, DeviceContext* context, const KM_TEXTOUT_PACKET* packet, const Res_2d* res,
                    const char16_t* printer, REFINAHANDLE* refina, const CVRECT* clip) {
  return Guarded(int32_t{0}, RecorderJobs{device},
                 [&] { return rendpipe::RBNTTextOut(device, context, packet, res, printer, refina, clip); });
}

// A void entry has no failure answer, and NoJob makes no note, so an exception simply stops here.
// The body returns 0 only because Guarded has to return a value.
void RBNTTextClosePage(RBDEVICE* device, DeviceContext* context) {
  Guarded(0, NoJob{}, [&] {
    rendpipe::RBNTTextClosePage(device, context);
    return 0;
  });
}

uint32_t RBExtTextOut(RBDEVICE* device, DeviceContext* context, int16_t x, int16_t y, const CVRECT* clip,
                      const uint8_t* string, int16_t count, uint8_t* font, DRAWMODE* mode, const void* text_xform,
                      const int16_t* advances, const CVRECT* opaque, uint16_t options, const void* unused,
                      const Res_2d* res, int32_t rotate_glyphs) {
  return Guarded(kFailedExtent, RecorderJobs{device}, [&] {
    return rendpipe::RBExtTextOut(device, context, x, y, clip, string, count, font, mode, text_xform, advances, opaque,
                                  options, unused, res, rotate_glyphs);
  });
}

// A name leads to no job, so an exception shows only as the answer 0.
uint32_t RLModuleRenderType(const char16_t* name) {
  return Guarded(uint32_t{0}, NoJob{}, [&] { return rendpipe::RLModuleRenderType(name); });
}

}  // extern "C"
