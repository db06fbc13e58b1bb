// The capability record and the entries that take no action.
#include "plugins/rastx/rastx.h"

RPCAPS* RPGetCapabilities(RPCAPS* caps) {
  if (!caps) return caps;
  caps->flags = 0;
  caps->realizeBrush = &RPRealizeBrush;
  caps->pixel = &RPPixel;
  caps->line = &RPDrawLine;
  caps->scanRows = &RPFillScanRows;
  caps->blit = &RPBitBlt;
  caps->stretch = &RPStretchDIBits;
  return caps;
}

int16_t RPStretchDIBits(DeviceContext*, ...) { return 1; }

void MODULE() {}
