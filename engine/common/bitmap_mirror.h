#pragma once
#include <cstdint>

class BITMAP_OBJ;

// Turns the first `rows` rows of the bitmap by 180 degrees in place, plane
// by plane: row r becomes row rows - 1 - r read backwards. One-bit rows keep
// their padding bits at the end, set (white); eight-bit rows turn their
// pixels. Other pixel sizes, a bitmap without planes or rows beyond its
// height are left alone.
void MirrorBitmapRows(BITMAP_OBJ* bitmap, uint16_t rows);
