#pragma once
// The band geometry and paper formats of a page's layers.
#include <cstdint>

#include "engine/dev_cont.h"
#include "monitor/vp_cap_records.h"
#include "render/rendpipe.h"

// Cuts `rows` into *count bands (in: the bands wanted; out: the bands
// needed) of a height that is a multiple of `unit`, the last band taking
// what is left: 0, or -1600 for no rows, no bands, no unit or a band that
// does not fit 16 bits. A page of fewer rows than bands gets bands of one
// unit.
int32_t SplitBands(uint16_t rows, uint16_t unit, uint16_t* count, uint16_t* height, uint16_t* last);

// Scales a paper format drawn at one resolution to a layer of `x` and `y`
// times that resolution; factors up to 1 leave that direction alone, the
// angles stay.
void ScalePaperFormat(PAPERFORMAT* format, uint16_t x, uint16_t y);

// What a layer's description is filled from.
struct LayerGeometry {
  PAPERFORMAT format;       // the layer's paper format at its device resolution
  uint16_t deviceX, deviceY;
  uint16_t drawX, drawY;    // the drawing (default) resolution
  bool scaleHatch;          // cell multipliers doubled
  uint16_t bandCount;       // the page's
  uint8_t flags;            // kLayer* flags
};

// The layer's description as the recorder and the store take it: the
// printable area from the format's margins, origin 0, cell multipliers of
// device over drawing resolution, scale 100 %. Band height, rotation and
// layer number are the caller's.
void FillLayerStuff(PAGESTUFFtag* stuff, const LayerGeometry& g);

// The rows a layer's bands cover: the printable width on a turned page,
// else its printable length.
uint16_t LayerRows(const PAPERFORMAT& format, bool turned);

// A page printed turned by 90 or 270 degrees: its angle (the portrait one
// in orientation mode 1, else the landscape one) says so.
bool IsTurnedPage(const PUBLICPAGEDATA& pd);
