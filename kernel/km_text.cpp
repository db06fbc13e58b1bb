// Text output.
#include "kernel/km_entries.h"
#include "platform/kgre/errors.h"

BOOL DrvTextOut(kgre::Surface* /*target*/, kgre::TextString* /*text*/, kgre::Font* /*font*/, kgre::Clip* /*clip*/,
                kgre::Rect* /*extra*/, kgre::Rect* /*opaque*/, kgre::Brush* /*foreground*/,
                kgre::Brush* /*opaque_brush*/, kgre::Point* /*brush_origin*/, kgre::Mix /*mix*/) {
  kgre::EngSetLastError(kgre::kErrorInvalidFunction);
  return kgre::kFalse;
}
