#pragma once
// Strings, bitmaps, icons, menus and dialog templates of resource modules.
#include <span>

#include "platform/ui/types.h"

namespace ui {

// Copies at most max_chars - 1 characters and a terminating zero; answers
// the number copied, 0 when the string is absent.
UI_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max_chars);
UI_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
UI_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// The bytes of a dialog template resource; empty when absent.
UI_API std::span<const uint8_t> FindDialogTemplate(HINSTANCE instance, LPCWSTR name);

// A bitmap from the stored form of a device-independent bitmap: the 40-byte
// header, the palette and the bits (1, 4, 8, 24 or 32 bits per pixel,
// uncompressed). Null for bytes that are no such bitmap.
UI_API HBITMAP BitmapFromPackedDib(std::span<const uint8_t> dib);
UI_API HICON IconFromPackedDib(std::span<const uint8_t> dib);

}  // namespace ui
