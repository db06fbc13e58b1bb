/*
 * Sorts media words through a fixed switch in which several words can share a class; a word
 * without a case gets class 0 and still returns kEngOk.
 */
#include "engine/media_class.h"

#include "engine/engine_status.h"

int32_t CCMapMedia(uint16_t media, uint32_t* media_class) {
  if (!media_class) return kEngBadArg;
  switch (media) {
    case 0x0001: case 0x000E: case 0x040F: *media_class = 2; break;
    case 0x1002: case 0x300C: *media_class = 4; break;
    case 0x1004: case 0x1105: case 0x1207: case 0x1308: *media_class = 5; break;
    case 0xD00D: case 0xF003: *media_class = 6; break;
    case 0x4409: *media_class = 7; break;
    case 0x1006: case 0x400A: *media_class = 8; break;
    default: *media_class = 0; break;
  }
  return kEngOk;
}
