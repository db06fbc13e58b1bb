// rescomp: compiles a resource script into a resource module file.
//
//   rescomp SCRIPT OUTPUT
//
// Blank lines and lines starting with '#' are skipped. Quoted texts take
// the escapes \n \t \r \0 \" \\; numbers may be decimal or 0x hexadecimal.
//
//   string ID "text"               a UTF-16 string (type 6)
//   data TYPE ID hex "0A 1B ..."   raw bytes
//   data TYPE ID file "path"       raw bytes of a file, relative to the script
//   bitmap ID file "picture.png"   a bitmap (type 2) from a PNG file
//   icon ID file "picture.png"     an icon (type 3), keeping the PNG's alpha
//   bitmap ID pixels               a bitmap (or icon) drawn in the script:
//     colour C RRGGBB              the character C stands for a colour
//     colour C none                ... or for a transparent pixel
//     | CCCCCCCC                   one row, one character per pixel (no blanks)
//   end
//   dialog ID X Y CX CY            a dialog template (type 5), dialog units
//     caption "text"
//     style STYLE                  e.g. WS_POPUP|WS_CAPTION|DS_MODALFRAME
//     exstyle STYLE
//     font SIZE "face" [WEIGHT [italic]]
//     class "name"
//     control ID CLASS "text" X Y CX CY [STYLE [EXSTYLE]]
//   end                            (controls are WS_CHILD|WS_VISIBLE unless
//                                   the style says ~WS_VISIBLE)
//   menu ID                        a menu (type 4)
//     item ID "text" [grayed] [disabled] [checked]
//     separator
//     popup "text" ... end
//   end
//
// A STYLE is names and numbers joined by '|'; a term "~NAME" clears bits.
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/styles.h"
#include "platform/win/dialog_template.h"
#include "platform/win/file_util.h"
#include "platform/win/resource_file.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

struct Lexer {
  std::string line;
  size_t pos = 0;
  void Skip() {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  }
  bool AtEnd() {
    Skip();
    return pos >= line.size() || line[pos] == '#';
  }
  bool Word(std::string* w) {
    Skip();
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    *w = line.substr(start, pos - start);
    return !w->empty();
  }
  bool Number(int64_t* n, int64_t lo = 0, int64_t hi = 0xFFFFFFFF) {
    std::string w;
    if (!Word(&w)) return false;
    char* end = nullptr;
    long long v = std::strtoll(w.c_str(), &end, 0);
    if (*end || v < lo || v > hi) return false;
    *n = v;
    return true;
  }
  bool U32(uint32_t* n) {
    int64_t v;
    if (!Number(&v)) return false;
    *n = static_cast<uint32_t>(v);
    return true;
  }
  bool I16(int16_t* n) {
    int64_t v;
    if (!Number(&v, -32768, 32767)) return false;
    *n = static_cast<int16_t>(v);
    return true;
  }
  bool Quoted(std::string* s) {
    Skip();
    if (pos >= line.size() || line[pos] != '"') return false;
    s->clear();
    for (++pos; pos < line.size(); ++pos) {
      char c = line[pos];
      if (c == '"') {
        ++pos;
        return true;
      }
      if (c == '\\' && pos + 1 < line.size()) {
        char e = line[++pos];
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
      }
      *s += c;
    }
    return false;
  }
  // A class or other name: quoted, or a bare word.
  bool Name(std::string* s) {
    Skip();
    if (pos < line.size() && line[pos] == '"') return Quoted(s);
    return Word(s);
  }
};

bool Style(const std::string& expr, uint32_t* value) {
  size_t start = 0;
  while (start <= expr.size()) {
    size_t bar = expr.find('|', start);
    std::string term = expr.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    bool clear = !term.empty() && term[0] == '~';
    if (clear) term.erase(0, 1);
    uint32_t bits = 0;
    bool known = false;
    for (const auto& n : ui::kStyleNames)
      if (term == n.name) bits = n.value, known = true;
    if (!known) {
      char* end = nullptr;
      unsigned long v = std::strtoul(term.c_str(), &end, 0);
      if (term.empty() || *end || v > 0xFFFFFFFFul) return false;
      bits = static_cast<uint32_t>(v);
    }
    *value = clear ? (*value & ~bits) : (*value | bits);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return true;
}

bool Hex(const std::string& text, std::vector<uint8_t>* out) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != ',') digits += c;
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char* end = nullptr;
    std::string pair = digits.substr(i, 2);
    unsigned long v = std::strtoul(pair.c_str(), &end, 16);
    if (*end) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // rows top-down, 4 bytes per pixel
};

bool ReadPng(const fs::path& p, Rgba* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
  img.format = PNG_FORMAT_RGBA;
  if (img.width == 0 || img.height == 0 || img.width > 4096 || img.height > 4096) {
    png_image_free(&img);
    return false;
  }
  out->width = static_cast<int>(img.width), out->height = static_cast<int>(img.height);
  out->px.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out->px.data(), 0, nullptr) != 0;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x), Put16(v, x >> 16); }

// The stored form of a device-independent bitmap: 24 bits per pixel, or
// 32 with alpha when any pixel is not opaque or an icon is made.
std::vector<uint8_t> PackedDib(const Rgba& img, bool alpha) {
  for (size_t i = 3; !alpha && i < img.px.size(); i += 4) alpha = img.px[i] != 255;
  int bpp = alpha ? 32 : 24;
  uint32_t stride = ((uint32_t(img.width) * bpp + 31) / 32) * 4;
  std::vector<uint8_t> v;
  Put32(v, 40);
  Put32(v, uint32_t(img.width));
  Put32(v, uint32_t(img.height));
  Put16(v, 1);
  Put16(v, uint32_t(bpp));
  Put32(v, 0);
  Put32(v, stride * uint32_t(img.height));
  for (int i = 0; i < 4; ++i) Put32(v, i < 2 ? 3780 : 0);
  for (int y = img.height - 1; y >= 0; --y) {  // bottom-up
    size_t row = v.size();
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = &img.px[(size_t(y) * img.width + x) * 4];
      v.push_back(p[2]), v.push_back(p[1]), v.push_back(p[0]);
      if (alpha) v.push_back(p[3]);
    }
    while (v.size() - row < stride) v.push_back(0);
  }
  return v;
}

class Compiler {
 public:
  Compiler(fs::path script, std::vector<std::string> lines) : script_(std::move(script)), lines_(std::move(lines)) {}

  bool Run() {
    while (Next()) {
      std::string kw;
      if (!lx_.Word(&kw) || kw[0] == '#') continue;
      bool ok = kw == "string" ? StringLine()
                : kw == "data"  ? DataLine()
                : kw == "bitmap" ? Picture(win::kRtBitmap)
                : kw == "icon"   ? Picture(win::kRtIcon)
                : kw == "dialog" ? Dialog()
                : kw == "menu"   ? Menu()
                                 : false;
      if (!ok) return Fail();
    }
    return true;
  }

  std::vector<uint8_t> Build() const { return w_.Build(); }

 private:
  bool Next() {
    if (at_ >= lines_.size()) return false;
    lx_ = Lexer{lines_[at_++]};
    if (!lx_.line.empty() && lx_.line.back() == '\r') lx_.line.pop_back();
    return true;
  }
  // The next line of a block that is not blank or a comment.
  bool NextInBlock(std::string* kw) {
    while (Next()) {
      if (lx_.Word(kw) && (*kw)[0] != '#') return true;
    }
    return false;
  }
  bool Fail() {
    std::fprintf(stderr, "%s:%zu: cannot read this line\n", script_.c_str(), at_);
    return false;
  }
  static std::u16string U(const std::string& s) { return win::FromUtf8(s); }

  bool StringLine() {
    uint32_t id;
    std::string s;
    if (!lx_.U32(&id) || !lx_.Quoted(&s) || !lx_.AtEnd()) return false;
    std::vector<uint8_t> bytes;
    for (char16_t c : U(s)) Put16(bytes, c);
    w_.Add(win::kRtString, id, std::move(bytes));
    return true;
  }

  bool DataLine() {
    uint32_t type, id;
    std::string how, arg;
    std::vector<uint8_t> bytes;
    if (!lx_.U32(&type) || !lx_.U32(&id) || !lx_.Word(&how) || !lx_.Quoted(&arg) || !lx_.AtEnd()) return false;
    if (how == "hex") {
      if (!Hex(arg, &bytes)) return false;
    } else if (how == "file") {
      auto data = win::ReadFile(script_.parent_path() / arg);
      if (!data) return false;
      bytes.assign(data->begin(), data->end());
    } else {
      return false;
    }
    w_.Add(type, id, std::move(bytes));
    return true;
  }

  bool Picture(uint32_t type) {
    uint32_t id;
    std::string how;
    if (!lx_.U32(&id) || !lx_.Word(&how)) return false;
    Rgba img;
    if (how == "file") {
      std::string file;
      if (!lx_.Quoted(&file) || !lx_.AtEnd() || !ReadPng(script_.parent_path() / file, &img)) return false;
    } else if (how == "pixels") {
      if (!lx_.AtEnd() || !Pixels(&img)) return false;
    } else {
      return false;
    }
    w_.Add(type, id, PackedDib(img, type == win::kRtIcon));
    return true;
  }

  bool Pixels(Rgba* img) {
    std::map<char, std::array<uint8_t, 4>> colours;
    std::string kw;
    while (NextInBlock(&kw)) {
      if (kw == "end") return lx_.AtEnd() && img->height > 0;
      if (kw == "colour") {
        std::string c, v;
        if (!lx_.Word(&c) || c.size() != 1 || !lx_.Word(&v) || !lx_.AtEnd()) return false;
        if (v == "none") {
          colours[c[0]] = {0, 0, 0, 0};
        } else {
          char* end = nullptr;
          unsigned long rgb = std::strtoul(v.c_str(), &end, 16);
          if (v.size() != 6 || *end) return false;
          colours[c[0]] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
        }
      } else if (kw[0] == '|') {
        std::string row = lx_.line.substr(lx_.line.find('|') + 1);
        while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.pop_back();
        while (!row.empty() && (row.front() == ' ' || row.front() == '\t')) row.erase(0, 1);
        if (img->height == 0) img->width = static_cast<int>(row.size());
        if (static_cast<int>(row.size()) != img->width || row.empty()) return false;
        for (char c : row) {
          auto it = colours.find(c);
          if (it == colours.end()) return false;
          img->px.insert(img->px.end(), it->second.begin(), it->second.end());
        }
        ++img->height;
      } else {
        return false;
      }
    }
    return false;
  }

  bool Dialog() {
    uint32_t id;
    win::DialogTemplate t;
    if (!lx_.U32(&id) || !lx_.I16(&t.x) || !lx_.I16(&t.y) || !lx_.I16(&t.cx) || !lx_.I16(&t.cy) || !lx_.AtEnd())
      return false;
    std::string kw;
    while (NextInBlock(&kw)) {
      std::string s;
      if (kw == "end") {
        if (!lx_.AtEnd()) return false;
        w_.Add(win::kRtDialog, id, win::EncodeDialogTemplate(t));
        return true;
      }
      if (kw == "caption") {
        if (!lx_.Quoted(&s) || !lx_.AtEnd()) return false;
        t.caption = U(s);
      } else if (kw == "class") {
        if (!lx_.Quoted(&s) || !lx_.AtEnd()) return false;
        t.class_name = U(s);
      } else if (kw == "style" || kw == "exstyle") {
        if (!lx_.Word(&s) || !lx_.AtEnd() || !Style(s, kw == "style" ? &t.style : &t.exstyle)) return false;
      } else if (kw == "font") {
        int64_t size, weight = 400;
        if (!lx_.Number(&size, 1, 72) || !lx_.Quoted(&s)) return false;
        t.font_size = static_cast<uint16_t>(size);
        t.font_face = U(s);
        if (!lx_.AtEnd() && !lx_.Number(&weight, 0, 1000)) return false;
        t.font_weight = static_cast<uint16_t>(weight);
        std::string italic;
        if (!lx_.AtEnd() && (!lx_.Word(&italic) || italic != "italic" || !lx_.AtEnd())) return false;
        t.italic = !italic.empty();
      } else if (kw == "control") {
        win::DialogTemplate::Control c;
        int64_t cid;
        std::string cls, text, style, exstyle;
        if (!lx_.Number(&cid, -32768, 0xFFFF) || !lx_.Name(&cls) || !lx_.Quoted(&text) || !lx_.I16(&c.x) ||
            !lx_.I16(&c.y) || !lx_.I16(&c.cx) || !lx_.I16(&c.cy))
          return false;
        c.id = static_cast<int32_t>(cid);
        c.class_name = U(cls);
        c.text = U(text);
        c.style = ui::WS_CHILD | ui::WS_VISIBLE;
        if (!lx_.AtEnd() && (!lx_.Word(&style) || !Style(style, &c.style))) return false;
        if (!lx_.AtEnd() && (!lx_.Word(&exstyle) || !Style(exstyle, &c.exstyle))) return false;
        if (!lx_.AtEnd()) return false;
        t.controls.push_back(std::move(c));
      } else {
        return false;
      }
    }
    return false;
  }

  bool MenuItems(std::vector<win::MenuTemplate::Item>* items, int depth) {
    if (depth > 8) return false;
    std::string kw;
    while (NextInBlock(&kw)) {
      win::MenuTemplate::Item it;
      std::string s;
      if (kw == "end") return lx_.AtEnd();
      if (kw == "separator") {
        if (!lx_.AtEnd()) return false;
        it.flags = 0x800;
      } else if (kw == "item") {
        int64_t id;
        if (!lx_.Number(&id, 0, 0xFFFF) || !lx_.Quoted(&s)) return false;
        it.id = static_cast<uint32_t>(id);
        it.text = U(s);
        std::string opt;
        while (!lx_.AtEnd()) {
          if (!lx_.Word(&opt)) return false;
          if (opt == "grayed") it.flags |= 0x1;
          else if (opt == "disabled") it.flags |= 0x2;
          else if (opt == "checked") it.flags |= 0x8;
          else return false;
        }
      } else if (kw == "popup") {
        if (!lx_.Quoted(&s) || !lx_.AtEnd()) return false;
        it.flags = win::MenuTemplate::kPopup;
        it.text = U(s);
        if (!MenuItems(&it.items, depth + 1)) return false;
      } else {
        return false;
      }
      items->push_back(std::move(it));
    }
    return false;
  }

  bool Menu() {
    uint32_t id;
    win::MenuTemplate t;
    if (!lx_.U32(&id) || !lx_.AtEnd() || !MenuItems(&t.items, 0)) return false;
    w_.Add(win::kRtMenu, id, win::EncodeMenuTemplate(t));
    return true;
  }

  fs::path script_;
  std::vector<std::string> lines_;
  size_t at_ = 0;
  Lexer lx_;
  win::ResourceWriter w_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rescomp SCRIPT OUTPUT\n");
    return 2;
  }
  fs::path script = argv[1];
  auto text = win::ReadFile(script);
  if (!text) {
    std::fprintf(stderr, "rescomp: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text->size()) {
    size_t eol = text->find('\n', pos);
    lines.push_back(text->substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
    pos = eol == std::string::npos ? text->size() : eol + 1;
  }
  Compiler c(script, std::move(lines));
  if (!c.Run()) return 1;
  auto out = c.Build();
  if (!win::Ok(win::WriteFileAtomic(argv[2], std::string(out.begin(), out.end())))) {
    std::fprintf(stderr, "rescomp: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
