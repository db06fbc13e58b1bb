/*
 * Pushes colour bands through the blit of a renderer module loaded at run time. Load must succeed
 * before Copy, which calls through the capability table that Load fills; the destructor releases
 * the module.
 */
#include "demo/rastx_copy.h"

#include "engine/dev_cont.h"

namespace demo {

RastxCopy::~RastxCopy() {
  if (module_) CSFreeLibrary(module_);
}

bool RastxCopy::Load(std::string* error) {
  void* entry = nullptr;
  if (CSLoadLibrary(u"RASTX.DLL", &module_) != 0 || CSGetProcAddress(module_, kRPGetCapabilitiesEntry, &entry) != 0) {
    *error = "the renderer RASTX.DLL cannot be loaded";
    return false;
  }
  reinterpret_cast<RPGetCapabilitiesFn>(entry)(&caps_);
  if (!caps_.blit) {
    *error = "RASTX.DLL has no blit";
    return false;
  }
  return true;
}

bool RastxCopy::Copy(DeviceContext* dc, BITMAP_OBJ& source, BITMAP_OBJ& band, std::string* error) {
  DRAWMODE mode{};
  mode.Rop2 = 13;
  mode.bkMode = kOpaque;
  mode.bkColor = mode.LbkColor = 0xFFFFFF;
  BITMAP_OBJ* const kept = dc->colourBand;
  // The band stands in as the context's colour band only during the blit; the old pointer returns
  // before the status is tested, so a failure restores it too.
  dc->colourBand = &band;
  const DEVBITMAP* h = band.header;
  const int16_t status =
      caps_.blit(dc, band.header, 0, 0, h->width, h->height, source.header, 0xCC, nullptr, &mode, 0, nullptr, 0);
  dc->colourBand = kept;
  band.SetRow(0);
  if (status != 0) {
    *error = "the renderer's blit answered " + std::to_string(status);
    return false;
  }
  return true;
}

}  // namespace demo
