#pragma once
// The recorder's realised fonts. A realised font is a Win16 FONTINFO header
// (the text path reads its fields at 0 to 59 and fills them) followed by
// its private data: the adjusted logical font, then the glyph work buffer's
// memory handle and address.
#include <cstdint>

class CSMemBlock;
struct DeviceContext;

inline constexpr uint16_t kFontRealizedHere = 0x100;  // bit of the first word
inline constexpr int kFontBitsOffsetField = 47;        // 32-bit offset of the private data
inline constexpr uint32_t kFontPrivate = 64;           // past every header field
inline constexpr uint32_t kLogFontBytes = 92;
inline constexpr uint32_t kFontBufferField = kFontPrivate + kLogFontBytes;

struct RealizedFontBuffer {
  CSMemBlock* handle = nullptr;
  uint8_t* pointer = nullptr;
};

inline constexpr uint32_t kFontBytes = kFontBufferField + sizeof(RealizedFontBuffer);
inline constexpr uint32_t kGlyphBufferBytes = 21000;

// The font's glyph work buffer (general memory), made on first use; null
// when it cannot be had.
uint8_t* GetGlyphBuffer(uint8_t* font, DeviceContext* context);
