/*
 * Turns dialog and menu templates into little-endian bytes and back. Both encoders fill a Writer
 * with the magic, a zero size and the version first, then the contents, and patch the real size in
 * last. Both decoders let OpenHeader check the header and narrow the bytes to the claimed size,
 * then start a fresh Reader at byte 0 and step over that header. A decoder builds a local template
 * and hands it to the caller only after everything was read, so a failure leaves the caller's
 * object as it was.
 */
#include "platform/win/dialog_template.h"

#include <cstring>

namespace win {

namespace {

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  // Low byte first: 0x1234 goes out as 34 12. The comma fixes the order of the two writes.
  void U16(uint16_t v) { U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8)); }
  void U32(uint32_t v) { U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16)); }
  void Str(const std::u16string& s) {
    // The count is a u16, so a longer text is cut to 65535 units, and count and units still agree.
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    U16(static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) U16(s[i]);
  }
  void Magic(const char (&m)[4]) {
    for (char c : m) out_.push_back(static_cast<uint8_t>(c));
  }
  // Overwrites bytes 4 to 7, so the magic and a placeholder U32 must already be written, and it
  // must run after the last field. A total of 300 (0x12C) becomes 2C 01 00 00.
  void PatchSize() {
    uint32_t n = static_cast<uint32_t>(out_.size());
    for (int i = 0; i < 4; ++i) out_[4 + i] = static_cast<uint8_t>(n >> (8 * i));
  }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

// Every read checks what is left; a short read makes the reader fail for
// good, so callers test ok() once at the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  uint8_t U8() { return Need(1) ? b_[pos_++] : 0; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(b_[pos_] | b_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    // The low half needs a statement of its own: C++ does not fix which operand of | is evaluated
    // first.
    uint32_t lo = U16();
    return lo | uint32_t(U16()) << 16;
  }
  std::u16string Str() {
    uint16_t n = U16();
    std::u16string s;
    // Checked before the resize, so a count larger than the bytes left allocates nothing.
    if (!Need(size_t(n) * 2)) return s;
    s.resize(n);
    for (uint16_t i = 0; i < n; ++i) s[i] = U16();
    return s;
  }
  bool Magic(const char (&m)[4]) {
    if (!Need(4) || std::memcmp(b_.data() + pos_, m, 4) != 0) return ok_ = false;
    pos_ += 4;
    return true;
  }
  void Fail() { ok_ = false; }

 private:
  // pos_ moves only after a successful check and so never passes the end, which keeps the
  // subtraction from wrapping.
  bool Need(size_t n) {
    if (!ok_ || b_.size() - pos_ < n) return ok_ = false;
    return true;
  }
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Header check shared by both formats: magic, a size that fits the bytes
// given, and the version. The reader is narrowed to the claimed size.
bool OpenHeader(std::span<const uint8_t>& bytes, const char (&magic)[4], uint16_t version) {
  Reader r(bytes);
  if (!r.Magic(magic)) return false;
  uint32_t size = r.U32();
  uint16_t v = r.U16();
  // The claimed size must cover the 10 header bytes just read and fit the bytes given: of 12
  // bytes, a claim of 10 to 12 passes, 9 or 13 fails.
  if (!r.ok() || size > bytes.size() || size < r.pos() || v != version) return false;
  bytes = bytes.first(size);
  return true;
}

void WriteItems(Writer& w, const std::vector<MenuTemplate::Item>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    // Both structural flags are worked out afresh from the tree. A stale kEnd on a middle item
    // would otherwise end the level early for the reader.
    uint16_t flags = it.flags & ~(MenuTemplate::kPopup | MenuTemplate::kEnd);
    if (!it.items.empty() || (it.flags & MenuTemplate::kPopup)) flags |= MenuTemplate::kPopup;
    if (i + 1 == items.size()) flags |= MenuTemplate::kEnd;
    w.U16(flags);
    w.U32(it.id);
    w.Str(it.text);
    if (flags & MenuTemplate::kPopup) {
      if (it.items.empty()) {  // an empty popup still needs a closed level
        // The filler has flags 0x880, id 0 and no text; ReadItems recognises exactly this and
        // drops it.
        w.U16(MenuTemplate::kEnd | 0x800);
        w.U32(0);
        w.Str(u"");
      } else {
        WriteItems(w, it.items);
      }
    }
  }
}

// Reads one level up to its kEnd item and calls itself for popups. The depth limit bounds the
// recursion, and the budget is shared by all levels, so it bounds the whole menu, fillers
// included.
bool ReadItems(Reader& r, std::vector<MenuTemplate::Item>* items, int depth, size_t* budget) {
  if (depth > 16) return false;
  for (;;) {
    if (*budget == 0) return false;
    --*budget;
    MenuTemplate::Item it;
    it.flags = r.U16();
    it.id = r.U32();
    it.text = r.Str();
    if (!r.ok()) return false;
    // kEnd is remembered and then removed, since it belongs to the byte layout and not to the
    // item.
    bool end = it.flags & MenuTemplate::kEnd;
    it.flags &= ~MenuTemplate::kEnd;
    // A popup's items follow it directly, even when it is the last of its own level, so they are
    // read before the end is acted on.
    if ((it.flags & MenuTemplate::kPopup) && !ReadItems(r, &it.items, depth + 1, budget)) return false;
    // The filler of an empty popup is no item.
    if (!(end && it.flags == 0x800 && it.id == 0 && it.text.empty() && items->empty()))
      items->push_back(std::move(it));
    if (end) return true;
  }
}

}  // namespace

std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& t) {
  Writer w;
  w.Magic(DialogTemplate::kMagic);
  w.U32(0);
  w.U16(DialogTemplate::kVersion);
  // The count and the loop below stop at the same limit; changing one alone would make the count
  // disagree with the controls written.
  w.U16(static_cast<uint16_t>(std::min(t.controls.size(), DialogTemplate::kMaxControls)));
  w.U32(t.style);
  w.U32(t.exstyle);
  for (int16_t v : {t.x, t.y, t.cx, t.cy}) w.U16(static_cast<uint16_t>(v));
  w.U16(t.font_size);
  w.U16(t.font_weight);
  w.U8(t.italic ? 1 : 0);
  w.U8(0);
  w.Str(t.caption);
  w.Str(t.class_name);
  w.Str(t.font_face);
  for (size_t i = 0; i < t.controls.size() && i < DialogTemplate::kMaxControls; ++i) {
    const auto& c = t.controls[i];
    w.U32(c.style);
    w.U32(c.exstyle);
    w.U32(static_cast<uint32_t>(c.id));
    for (int16_t v : {c.x, c.y, c.cx, c.cy}) w.U16(static_cast<uint16_t>(v));
    w.Str(c.class_name);
    w.Str(c.text);
  }
  w.PatchSize();
  return w.Take();
}

Status DecodeDialogTemplate(std::span<const uint8_t> bytes, DialogTemplate* out) {
  if (!OpenHeader(bytes, DialogTemplate::kMagic, DialogTemplate::kVersion)) return Status::BadFormat;
  Reader r(bytes);
  r.Magic(DialogTemplate::kMagic);
  r.U32();
  r.U16();
  uint16_t count = r.U16();
  if (count > DialogTemplate::kMaxControls) return Status::BadFormat;
  DialogTemplate t;
  t.style = r.U32();
  t.exstyle = r.U32();
  // Coordinates travel as their 16-bit pattern: -1 is stored as 0xFFFF and the cast brings back
  // -1.
  t.x = static_cast<int16_t>(r.U16());
  t.y = static_cast<int16_t>(r.U16());
  t.cx = static_cast<int16_t>(r.U16());
  t.cy = static_cast<int16_t>(r.U16());
  t.font_size = r.U16();
  t.font_weight = r.U16();
  t.italic = r.U8() != 0;
  r.U8();
  t.caption = r.Str();
  t.class_name = r.Str();
  t.font_face = r.Str();
  // Stops at the first short read, so a large count over few bytes does not add empty controls up
  // to that count.
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    DialogTemplate::Control c;
    c.style = r.U32();
    c.exstyle = r.U32();
    c.id = static_cast<int32_t>(r.U32());
    c.x = static_cast<int16_t>(r.U16());
    c.y = static_cast<int16_t>(r.U16());
    c.cx = static_cast<int16_t>(r.U16());
    c.cy = static_cast<int16_t>(r.U16());
    c.class_name = r.Str();
    c.text = r.Str();
    t.controls.push_back(std::move(c));
  }
  if (!r.ok()) return Status::BadFormat;
  *out = std::move(t);
  return Status::Ok;
}

// Has only a pointer to go by: the caller must provide 4 readable bytes, and 8 when the magic
// matches. Version and contents are not looked at.
uint32_t DialogTemplateSize(const void* header) {
  if (!header) return 0;
  const auto* p = static_cast<const uint8_t*>(header);
  if (std::memcmp(p, DialogTemplate::kMagic, 4) != 0) return 0;
  return uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
}

std::vector<uint8_t> EncodeMenuTemplate(const MenuTemplate& t) {
  Writer w;
  w.Magic(MenuTemplate::kMagic);
  w.U32(0);
  w.U16(MenuTemplate::kVersion);
  // An empty menu is written as one filler item, because the reader needs a kEnd to finish the top
  // level; decoding gives an empty menu again.
  if (t.items.empty()) {
    w.U16(MenuTemplate::kEnd | 0x800);
    w.U32(0);
    w.Str(u"");
  } else {
    WriteItems(w, t.items);
  }
  w.PatchSize();
  return w.Take();
}

Status DecodeMenuTemplate(std::span<const uint8_t> bytes, MenuTemplate* out) {
  if (!OpenHeader(bytes, MenuTemplate::kMagic, MenuTemplate::kVersion)) return Status::BadFormat;
  Reader r(bytes);
  r.Magic(MenuTemplate::kMagic);
  r.U32();
  r.U16();
  MenuTemplate t;
  // At most 4096 items in the whole menu.
  size_t budget = 4096;
  if (!ReadItems(r, &t.items, 0, &budget)) return Status::BadFormat;
  *out = std::move(t);
  return Status::Ok;
}

}  // namespace win
