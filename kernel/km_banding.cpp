// The banding loop: every sheet played twice, and in the poster and
// half-page modes one sheet per tile of the page.
#include "kernel/km_entries.h"
#include "kernel/km_packets.h"
#include "platform/kgre/errors.h"

namespace {

// One bit per tile still to print, 25 in all, enough for a 5 x 5 poster. The upper seven bits of
// OptionBits are masked off and never count as tiles.
constexpr uint32_t kTileBits = (1u << 25) - 1;

bool Tiled(const KMDEVICE* d) { return KMIsPoster(d) || KMIsHalfPage(d); }

// Poster tiles run row by row: with a 2400 x 3200 page and ScaleFactor 2, tile 3 starts at (1200,
// 1600). The divisions must match the band size set in DrvEnableSurface, or tiles would overlap or
// leave gaps.
kgre::Point TileOrigin(const KMDEVICE* d, uint32_t i) {
  const DRIVERDEVMODE& dm = d->devmode;
  const int32_t w = dm.OutPrintableWidth, h = dm.OutPrintableHeight;
  const int32_t div = dm.ScaleFactor > 0 ? dm.ScaleFactor : 1;
  const int32_t n = int32_t(i);
  if (KMIsPoster(d)) return {(n % div) * (w / div), (n / div) * (h / div)};
  if (dm.OutputRotated == 1) return {0, n * h / 2};
  return {n * w / 2, 0};
}

bool WriteSimple(KMDEVICE* d, uint32_t type) {
  KM_SIMPLE_PACKET p{type};
  return KMWritePacket(d, &p, sizeof p, 0, true) == KM_OK;
}

}  // namespace

uint32_t KMNextTileIndex(const KMDEVICE* d) {
  uint32_t bits = d->devmode.OptionBits & kTileBits;
  // The zero test must come first, as the count of trailing zeros is undefined for 0. Bits 0110
  // give index 1.
  if (bits) return uint32_t(__builtin_ctz(bits));
  // With no bit left, the index returned lies past the last tile, which is how DrvNextBand sees
  // that the layout is finished.
  if (KMIsHalfPage(d)) return 2;
  uint32_t div = d->devmode.ScaleFactor > 0 ? d->devmode.ScaleFactor : 1;
  return div * div;
}

void KMMarkTileDone(KMDEVICE* d) {
  uint32_t bits = d->devmode.OptionBits & kTileBits;
  // Clears the lowest set bit, the one KMNextTileIndex reports: 0110 becomes 0100.
  if (bits) d->devmode.OptionBits &= ~(bits & -bits);
}

BOOL DrvStartBanding(kgre::Surface* surface, kgre::Point* origin) {
  KMDEVICE* d = KMValidSurfaceDevice(surface);
  if (!d || !origin) return kgre::kFalse;
  if (KMIsPoster(d)) {
    uint32_t div = d->devmode.ScaleFactor > 0 ? d->devmode.ScaleFactor : 1;
    *origin = TileOrigin(d, KMNextTileIndex(d));
    d->tile_limit = uint16_t(div * div);
  } else if (KMIsHalfPage(d)) {
    *origin = TileOrigin(d, KMNextTileIndex(d));
    // For half pages the limit is the last index, 1; for posters it is the tile count, one past
    // the last. The tests in DrvNextBand differ accordingly.
    d->tile_limit = 1;
  } else {
    *origin = {0, 0};
  }
  if (!d->layout_complete) {
    d->band_state = KM_BAND_FIRST_PASS;
    return WriteSimple(d, KM_STARTBANDING) ? kgre::kTrue : kgre::kFalse;
  }
  // An idle state makes the next DrvNextBand answer with the end point at once.
  d->band_state = KM_BAND_IDLE;
  return WriteSimple(d, KM_SUPPRESS) ? kgre::kTrue : kgre::kFalse;
}

// Poster trace with ScaleFactor 2 and all tiles pending: call 1 returns tile 0 again, call 2 sends
// that sheet and returns tile 1, call 3 returns tile 1 again. After tile 3 the index reaches 4,
// the limit, and banding ends.
BOOL DrvNextBand(kgre::Surface* surface, kgre::Point* origin) {
  KMDEVICE* d = KMValidSurfaceDevice(surface);
  if (!d || !origin) return kgre::kFalse;
  const kgre::Point end{-1, -1};
  if (d->flags & KM_DEVICE_ERROR) {
    *origin = end;
    return kgre::kFalse;
  }
  const bool tiled = Tiled(d);
  for (;;) {
    // Read afresh on each turn, because KMMarkTileDone below moves it on.
    const uint32_t i = KMNextTileIndex(d);
    // A poster tile index past the layout would lie off the page: the
    // layout ends there as it does at the limit.
    if ((KMIsPoster(d) && i >= d->tile_limit) || (KMIsHalfPage(d) && i > d->tile_limit)) {
      *origin = end;
      d->band_state = KM_BAND_IDLE;
      d->layout_complete = 1;
      return kgre::kTrue;
    }
    if (d->band_state == KM_BAND_FIRST_PASS) {
      if (!tiled) {
        *origin = {0, 0};
      } else {
        *origin = TileOrigin(d, i);
        if (d->tiles_done > 0) ++d->pass_counter;
      }
      // An odd count means the tile's first play is still to come, so the state stays; an even
      // count means its second play is next.
      d->band_state = !tiled || (d->pass_counter % 2 == 0) ? KM_BAND_SECOND_PASS : KM_BAND_FIRST_PASS;
      return WriteSimple(d, KM_NEXTBAND) ? kgre::kTrue : kgre::kFalse;
    }
    if (d->band_state != KM_BAND_SECOND_PASS) {
      *origin = end;
      return kgre::kTrue;
    }
    // The end of a sheet.
    BOOL result = kgre::kFalse;
    bool more = false;
    if (!tiled) {
      *origin = end;
      d->band_state = KM_BAND_IDLE;
      result = kgre::kTrue;
    } else if (i != d->tile_limit) {
      *origin = TileOrigin(d, i);
      d->band_state = KM_BAND_FIRST_PASS;
      KMMarkTileDone(d);
      ++d->tiles_done;
      more = true;
    } else {
      *origin = end;
      d->band_state = KM_BAND_IDLE;
      result = kgre::kTrue;
      if (KMIsHalfPage(d)) d->layout_complete = 1;
    }
    if (!DrvSendPage(surface) || !WriteSimple(d, KM_NEXTBAND)) return result;
    // With a tile left, the loop runs again so that this same call hands out its origin.
    if (!more) return kgre::kTrue;
  }
}
