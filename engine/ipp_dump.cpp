#include "engine/ipp_dump.h"

#include "engine/common/ipp_image.h"

class HalftonedImage {};

IppDumpHook::IppDumpHook() = default;
IppDumpHook::~IppDumpHook() = default;

void IppDumpHook::ReadSettings() {}
void IppDumpHook::StartPage(BITMAP_OBJ*, BITMAP_OBJ*, BITMAP_OBJ*, const uint32_t*) {}
void IppDumpHook::FrontEndBand(BITMAP_OBJ*, BITMAP_OBJ*) {}
void IppDumpHook::PreHalftoneBand(BITMAP_OBJ*, BITMAP_OBJ*, BITMAP_OBJ*) {}
void IppDumpHook::PostHalftoneGroup(const THTRaster*) {}
void IppDumpHook::PreEncapsulateGroup(const THTRaster*) {}
void IppDumpHook::EndPage() {}
std::u16string IppDumpHook::FileName(const char16_t*) const { return {}; }
