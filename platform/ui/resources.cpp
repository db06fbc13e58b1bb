/*
 * Finds resources by type and number and turns their bytes into strings, pictures or plain views
 * of the data. The loaders that take a name reduce it to a number with Id, where 0 stands for no
 * usable name, and fetch the bytes through Find, which answers an empty span for whatever is
 * absent. Pictures then pass through Decode, which builds a Surface or refuses, before the surface
 * is wrapped in an object and registered under GdiLock. Only cursors are remembered between calls,
 * in a map with its own lock.
 */
#include "platform/ui/resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/gdi_internal.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"
#include "platform/win/resource_file.h"
#include "platform/win/resource_search.h"

namespace ui {

using namespace detail;

namespace {

uint32_t Id(LPCWSTR name) {
  if (!name) return 0;
  if (IS_INTRESOURCE(name)) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
  // "#123" names a numbered resource too.
  if (name[0] != u'#') return 0;
  uint32_t v = 0;
  for (const char16_t* p = name + 1; *p; ++p) {
    // Testing v before each multiplication keeps it far from overflow: it never exceeds 65535 * 10
    // + 9. "#65536" passes the loop and is refused by the final range check.
    if (*p < u'0' || *p > u'9' || v > 0xFFFF) return 0;
    v = v * 10 + (*p - u'0');
  }
  return v <= 0xFFFF ? v : 0;
}

// A null instance is the program itself: its own resources, then those of
// the modules that joined the process's resource search.
std::span<const uint8_t> Find(HINSTANCE instance, uint32_t type, uint32_t id) {
  // The search may fill in the module to read. Id 0 skips it and comes out empty from either
  // branch below.
  if (!instance && id && !win::FindResourceInSearch(type, id, &instance)) return {};
  if (!instance) {
    const win::ResourceTable* own = win::ProgramResources();
    auto r = own && id ? own->Find(type, id) : std::nullopt;
    return r ? *r : std::span<const uint8_t>();
  }
  if (!instance->resources() || !id) return {};
  auto r = instance->resources()->Find(type, id);
  return r ? *r : std::span<const uint8_t>();
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The stored bitmap as a surface, every field checked against the bytes
// there are. One bit per pixel in black and white stays monochrome.
std::shared_ptr<Surface> Decode(std::span<const uint8_t> dib) {
  if (dib.size() < 40) return nullptr;
  const uint8_t* p = dib.data();
  uint32_t header = Get32(p);
  auto width = static_cast<int32_t>(Get32(p + 4)), height = static_cast<int32_t>(Get32(p + 8));
  uint16_t planes = Get16(p + 12), bpp = Get16(p + 14);
  uint32_t compression = Get32(p + 16), used = Get32(p + 32);
  if (header < 40 || header > dib.size() || planes != 1 || compression != 0) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  int64_t h = height < 0 ? -int64_t(height) : height;
  if (width <= 0 || width > 32768 || h <= 0 || h > 32768) return nullptr;
  // A zero count in the header means the full palette, so 4 bits per pixel gives 16 colours; a
  // larger count than the depth can index is refused below.
  uint64_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
  if (colours > (bpp <= 8 ? (1u << bpp) : 0)) return nullptr;
  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which takes 3 words or
  // 12 bytes.
  uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  uint64_t bits = header + colours * 4;
  // With the sides capped at 32768 this sum cannot overflow 64 bits, and the pixel loop relies on
  // it for every row it reads.
  if (bits + stride * uint64_t(h) > dib.size()) return nullptr;
  std::vector<uint32_t> palette(colours);
  for (uint64_t i = 0; i < colours; ++i) {
    const uint8_t* q = p + header + i * 4;
    palette[i] = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
  }
  bool mono = bpp == 1 && colours == 2 && palette[0] == 0 && palette[1] == 0xFFFFFF;
  auto s = std::make_shared<Surface>(width, static_cast<int>(h), mono ? 1 : 32);
  for (int64_t y = 0; y < h; ++y) {
    // A positive height means the bottom row is stored first: with 3 rows, y = 0 reads stored row
    // 2. A negative height is read top down.
    const uint8_t* row = p + bits + stride * uint64_t(height > 0 ? h - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0, a = 255;
      switch (bpp) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        case 1: v = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: v = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
        case 8: v = row[x]; break;
        case 24: v = uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3]; break;
        default:
          v = uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 1]) << 8 | row[x * 4];
          a = row[x * 4 + 3];
          break;
      }
      // A short palette leaves some indexes without a colour, and those become black. A mono
      // surface keeps the bare index.
      if (bpp <= 8 && !mono) v = v < palette.size() ? palette[v] : 0;
      int yy = static_cast<int>(y);
      s->Set(x, yy, v);
      // Byte 3 of a 32-bit pixel is its alpha: the stored byte for 32-bit sources, 255 for the
      // others.
      if (!mono) s->bits()[size_t(yy) * s->stride() + size_t(x) * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
  return s;
}

}  // namespace

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max_chars) {
  if (!buffer || max_chars <= 0) return 0;
  buffer[0] = 0;
  auto bytes = Find(instance, win::kRtString, id);
  // The whole resource is text in 16-bit units, without a length prefix. Ten bytes and max_chars 4
  // give min(5, 3) = 3 characters plus the zero; an odd last byte is ignored.
  int n = static_cast<int>(std::min<size_t>(bytes.size() / 2, size_t(max_chars - 1)));
  for (int i = 0; i < n; ++i) buffer[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  buffer[n] = 0;
  return n;
}

HBITMAP BitmapFromPackedDib(std::span<const uint8_t> dib) {
  auto s = Decode(dib);
  if (!s) return nullptr;
  // Decoding is finished by now, so the lock covers only the making and registering of the object.
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto b = std::make_unique<BitmapObj>();
  b->surface = std::move(s);
  return static_cast<HBITMAP>(AddObject(std::move(b)));
}

HICON IconFromPackedDib(std::span<const uint8_t> dib) {
  auto s = Decode(dib);
  if (!s) return nullptr;
  if (s->mono()) {  // icons draw in colour
    auto c = std::make_shared<Surface>(s->width(), s->height(), 32);
    for (int y = 0; y < s->height(); ++y)
      for (int x = 0; x < s->width(); ++x) {
        // On a mono surface Get yields a palette index, so it has to be translated into a colour
        // before it is stored.
        c->Set(x, y, s->palette[s->Get(x, y)]);
        c->bits()[size_t(y) * c->stride() + size_t(x) * 4 + 3] = 255;
      }
    s = c;
  }
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto i = std::make_unique<IconObj>();
  i->pixels = std::move(s);
  return static_cast<HICON>(AddObject(std::move(i)));
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  auto bytes = Find(instance, win::kRtBitmap, Id(name));
  return bytes.empty() ? nullptr : BitmapFromPackedDib(bytes);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  auto bytes = Find(instance, win::kRtIcon, Id(name));
  return bytes.empty() ? nullptr : IconFromPackedDib(bytes);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  const uint32_t id = Id(name);
  auto bytes = Find(instance, win::kRtCursor, id);
  if (bytes.empty()) {
    // With no instance and no such resource, an id in this range gets a handle value made from the
    // number alone: 32512 (0x7F00) becomes 0x7F007F00. No object is registered for it.
    const bool system = !instance && id >= 32512 && id <= 32651;
    return system ? reinterpret_cast<HCURSOR>(uintptr_t(id) | 0x7F000000u) : nullptr;
  }
  // The hot spot, then the picture; the hot spot lies on the picture.
  if (bytes.size() < 4) return nullptr;
  auto s = Decode(bytes.subspan(4));
  if (!s || Get16(bytes.data()) >= s->width() || Get16(bytes.data() + 2) >= s->height()) return nullptr;
  // Loaded cursors are shared, as a program that loads one cursor on every
  // mouse move expects: the same resource gives the same handle.
  static std::mutex lock;
  // Keyed by the full resource bytes, hot spot included, so equal bytes from two modules share a
  // handle.
  static std::map<std::vector<uint8_t>, HCURSOR> loaded;
  // Held until the new handle is stored, so two threads cannot both create the same cursor.
  // GdiLock is taken inside this lock, and that order must be kept.
  std::lock_guard<std::mutex> g(lock);
  std::vector<uint8_t> key(bytes.begin(), bytes.end());
  if (auto it = loaded.find(key); it != loaded.end()) return it->second;
  HCURSOR cursor = IconFromPackedDib(bytes.subspan(4));
  // A failure is not remembered, so a later call tries again.
  if (cursor) loaded.emplace(std::move(key), cursor);
  return cursor;
}

std::span<const uint8_t> FindDialogTemplate(HINSTANCE instance, LPCWSTR name) {
  return Find(instance, win::kRtDialog, Id(name));
}

}  // namespace ui
