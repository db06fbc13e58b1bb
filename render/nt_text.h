#pragma once
// The NT text path's state: the font engine draws each character into a
// one-bit canvas at device resolution, and the character's cell is recorded
// from it as a stretched bitmap painted with the text colour where the
// canvas shows ink. One state per page layer, kept from its first text
// packet until the layer closes.
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "platform/ui/gdi.h"
#include "render/nt_text_packet.h"
#include "render/rendpipe.h"

struct NTTextState {
  ui::HDC memoryDc;
  ui::HBITMAP canvas;
  void* canvasBits;
  CSMemObject infoBlock;   // holds the canvas's BITMAPINFO
  ui::BITMAPINFO* info;
  uint32_t rowBytes;
  ui::HGDIOBJ previousBitmap;
  int32_t width, height;
  uint16_t drawX, drawY, devX, devY;
};

// Makes the memory context and the white canvas; 1, or 0 with nothing kept.
int OpenNTTextState(NTTextState* state, const char16_t* printer, Res_2d draw, Res_2d device, bool landscape,
                    int16_t printable_width, int16_t printable_length);
// Records the packet's characters (positions in the state's drawing
// resolution); 0 when the state has no memory context or the font cannot
// be made, else 1.
int DrawNTTextGlyphs(RBDEVICE* device, DeviceContext* context, NTTextState* state, const NTTextPacket& packet,
                     REFINAHANDLE* refina, const CVRECT* clip);
void CloseNTTextState(NTTextState* state);
