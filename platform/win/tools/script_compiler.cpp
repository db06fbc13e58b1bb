/*
 * Compiles a resource script line by line into resources handed to a resource writer.
 * CompileScript splits the text and runs a Compiler over the lines; each line goes into a fresh
 * Lexer, its first word picks the statement, and the statement reads its own arguments, and the
 * following lines too when it opens a block. Statements claim their type and id before parsing the
 * rest, build the bytes and pass them to Add. An included script gets its own Compiler, which
 * shares the writer, the claims, the totals and the error through Compilation. The first false
 * ends the whole run; resources added before it have already gone to the writer.
 */
#include "platform/win/tools/script_compiler.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/png/png_reader.h"
#include "platform/ui/styles.h"
#include "platform/win/dialog_template.h"
#include "platform/win/file_util.h"
#include "platform/win/shown_text.h"
#include "platform/win/text.h"

namespace rescomp {

namespace {

namespace fs = std::filesystem;

// A script is text: a zero byte says the file is something else (a
// picture, a module), whose bytes read as lines would only make noise.
constexpr const char* kNoScript = "is no resource script: it holds binary data (a zero byte)";
bool Binary(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A cursor over one line: the readers skip blanks, then move pos past what they took. Most leave
// the reason in error when they return false, but Word does not, so its callers must word the
// message themselves.
struct Lexer {
  std::string line;
  size_t pos = 0;
  std::string error;  // the first thing on the line that was not understood

  // Records what was expected where the line went wrong; always false.
  bool Expected(const std::string& what) {
    // Only the first reason is kept, so a caller may call Expected or Fail again after a failed
    // reader without hiding the real cause.
    if (!error.empty()) return false;
    Skip();
    std::string found = line.substr(pos, line.find_first_of(" \t", pos) - pos);
    error = "expected " + what + (found.empty() ? " at the end of the line" : ", found \"" + found + "\"");
    return false;
  }
  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }
  void Skip() {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  }
  bool AtEnd() {
    Skip();
    // A # starts a comment only where the next item would begin; inside a quoted text or in the
    // middle of a word it is an ordinary character.
    return pos >= line.size() || line[pos] == '#';
  }
  // The end of the line, or a note of what is left on it.
  bool End() { return AtEnd() || Expected("the end of the line"); }
  // Words end at blanks only, so 5"a" is one word and a number needs a blank before a quoted text.
  // Word also takes a leading #, which is why optional words are read only after AtEnd has said
  // no.
  bool Word(std::string* w) {
    Skip();
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    *w = line.substr(start, pos - start);
    return !w->empty();
  }
  bool Number(int64_t* n, int64_t lo = 0, int64_t hi = 0xFFFFFFFF) {
    const std::string what = "a number from " + std::to_string(lo) + " to " + std::to_string(hi);
    const size_t start = pos;
    std::string w;
    if (!Word(&w)) return Expected(what);
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the prefix into account: 0x10 is 16 and 010 is 8. The whole word must be used
    // up, so 12px is refused.
    long long v = std::strtoll(w.c_str(), &end, 0);
    if (*end || errno == ERANGE || v < lo || v > hi) {
      // Going back to the start of the word lets Expected quote the bad word instead of the one
      // after it.
      pos = start;
      return Expected(what);
    }
    *n = v;
    return true;
  }
  bool U32(uint32_t* n) {
    int64_t v;
    if (!Number(&v)) return false;
    *n = static_cast<uint32_t>(v);
    return true;
  }
  // The range is signed, so 0xFFFF (65535) is refused and -1 has to be written as such.
  bool I16(int16_t* n) {
    int64_t v;
    if (!Number(&v, -32768, 32767)) return false;
    *n = static_cast<int16_t>(v);
    return true;
  }
  bool Quoted(std::string* s) {
    Skip();
    if (pos >= line.size() || line[pos] != '"') return Expected("a quoted text");
    s->clear();
    for (++pos; pos < line.size(); ++pos) {
      char c = line[pos];
      if (c == '"') {
        ++pos;
        return true;
      }
      // A backslash that is the last character of the line is kept as it is, and the text then
      // fails for want of a closing quote.
      if (c == '\\' && pos + 1 < line.size()) {
        char e = line[++pos];
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
      }
      *s += c;
    }
    return Fail("the quoted text has no closing quote");
  }
  // A class or other name: quoted, or a bare word.
  bool Name(std::string* s) {
    Skip();
    if (pos < line.size() && line[pos] == '"') return Quoted(s);
    return Word(s);
  }
};

// Applies terms joined by | from left to right to the bits already in *value; a leading ~ clears
// instead of setting. From 0, 0x3|~0x1 gives 3 and then 2. When a later term fails the earlier
// ones have already been applied, so callers give up on the value.
bool Style(const std::string& expr, uint32_t* value, std::string* why) {
  size_t start = 0;
  // Reaching start == size lets a trailing bar yield an empty term, which is then refused like the
  // one in A||B.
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
      if (term.empty() || *end || v > 0xFFFFFFFFul) {
        *why = "\"" + term + "\" is no style name or number";
        return false;
      }
      bits = static_cast<uint32_t>(v);
    }
    *value = clear ? (*value & ~bits) : (*value | bits);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return true;
}

// Separators are dropped before the digits are paired, so "0A, 1B" gives two bytes, while "1 2"
// gives the single byte 0x12. An empty text gives no bytes and succeeds.
bool Hex(const std::string& text, std::vector<uint8_t>* out) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != ',') digits += c;
  if (digits.size() % 2) return false;  // the caller says why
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

// Pictures of resources are small: icons, bitmaps of dialogs.
bool ReadPng(const fs::path& p, const FileReader& read, Rgba* out, std::string* why) {
  const std::optional<std::string> bytes = read(p, why);
  if (!bytes) {
    *why = "cannot read the picture " + p.string() + ": " + *why;
    return false;
  }
  pngio::ReadLimits limits;
  // At 4 bytes per pixel the largest picture allowed takes 4096 * 4096 * 4 bytes, or 64 MB.
  limits.max_width = limits.max_height = 4096;
  pngio::PngReader png;
  const std::span<const uint8_t> memory(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  if (!png.OpenMemory(memory, pngio::PngReader::Format::kRgba, limits)) {
    *why = "cannot read the picture " + p.string() + ": " + png.error();
    return false;
  }
  out->width = static_cast<int>(png.width()), out->height = static_cast<int>(png.height());
  out->px.resize(png.row_bytes() * png.height());
  for (uint32_t y = 0; y < png.height(); ++y)
    if (!png.ReadRow(&out->px[png.row_bytes() * y])) {
      *why = "cannot read the picture " + p.string() + ": " + png.error();
      return false;
    }
  return true;
}

// Low byte first, with the bits above 16 dropped. Put32 relies on that for its lower half:
// 0x12345678 becomes 78 56 34 12.
void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x), Put16(v, x >> 16); }

// The stored form of a device-independent bitmap: 24 bits per pixel, or
// 32 with alpha when any pixel is not opaque or an icon is made.
std::vector<uint8_t> PackedDib(const Rgba& img, bool alpha) {
  // Looks at each fourth byte, the alpha, and stops at the first that is not 255. The scan is
  // skipped when the caller already asked for alpha.
  for (size_t i = 3; !alpha && i < img.px.size(); i += 4) alpha = img.px[i] != 255;
  int bpp = alpha ? 32 : 24;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is
  // 4, so the stride is 16 bytes, 15 of pixels and 1 of padding.
  uint32_t stride = ((uint32_t(img.width) * bpp + 31) / 32) * 4;
  std::vector<uint8_t> v;
  // The 40-byte BITMAPINFOHEADER: size, width, height, planes, bits per pixel, compression, image
  // size, two resolutions and two colour counts. The positive height means that the rows follow
  // bottom-up, so it must agree with the loop below.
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
      // The picture holds red, green, blue; the bitmap wants blue first.
      v.push_back(p[2]), v.push_back(p[1]), v.push_back(p[0]);
      if (alpha) v.push_back(p[3]);
    }
    while (v.size() - row < stride) v.push_back(0);
  }
  return v;
}

// Blank lines are kept, because positions in the list become the line numbers of messages. A final
// newline adds no empty line, and a carriage return is left for Next to remove.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    lines.emplace_back(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
    pos = eol == std::string::npos ? text.size() : eol + 1;
  }
  return lines;
}

// Where each resource (type, id) was first defined, as "script:line".
using Definitions = std::map<std::pair<uint32_t, uint32_t>, std::string>;

// Included scripts may include others, each several times: without a bound
// on their number a few small scripts would be compiled without end.
constexpr size_t kMaxIncludes = 256;
// The module's 32-bit offsets must not wrap; modules are a few megabytes.
constexpr size_t kMaxModule = size_t{256} << 20;

// What a script and the scripts it includes share.
struct Compilation {
  Definitions defined;
  std::string error;  // the first fault
  // Counts over the whole run and is not lowered when an include ends, unlike the depth.
  size_t includes = 0;
  size_t bytes = 0;  // of every resource added
};

// Compiles one script. It keeps references to the reader, the writer and the shared state, so
// these must outlive it.
class Compiler {
 public:
  Compiler(fs::path script, std::vector<std::string> lines, const FileReader& read, win::ResourceWriter& w,
           Compilation& shared, int depth = 0)
      : script_(std::move(script)), lines_(std::move(lines)), read_(read), w_(w), shared_(shared), depth_(depth) {}

  bool Run() {
    while (Next()) {
      std::string kw;
      // No word means a blank line. Word does not treat # specially, so comment lines are
      // recognised here.
      if (!lx_.Word(&kw) || kw[0] == '#') continue;
      bool ok = kw == "string" ? StringLine()
                : kw == "data"  ? DataLine()
                : kw == "bitmap" ? Picture(win::kRtBitmap)
                : kw == "icon"   ? Picture(win::kRtIcon)
                : kw == "cursor" ? Picture(win::kRtCursor)
                : kw == "dialog" ? Dialog()
                : kw == "menu"   ? Menu()
                : kw == "include" ? Include()
                                 : lx_.Fail("\"" + kw + "\" is no statement");
      if (!ok) return Fail();
    }
    return true;
  }

 private:
  bool Next() {
    if (at_ >= lines_.size()) return false;
    // A fresh Lexer also drops the previous line's error and position.
    lx_ = Lexer{};
    // After the increment at_ is the 1-based number of the line in hand, which Fail and Claim
    // print.
    lx_.line = lines_[at_++];
    // Without this a line ending in CR LF would give the word "end\r", which matches nothing.
    if (!lx_.line.empty() && lx_.line.back() == '\r') lx_.line.pop_back();
    return true;
  }
  // The next line of a block that is not blank or a comment.
  bool NextInBlock(std::string* kw) {
    // False means the script ran out inside the block; callers turn that into Unended.
    while (Next()) {
      if (lx_.Word(kw) && (*kw)[0] != '#') return true;
    }
    return false;
  }
  bool Fail() {
    // After a failed include the error already names the inner script and line; writing here would
    // replace it with the line of the include statement.
    if (!reported_) {
      const std::string why = lx_.error.empty() ? "cannot read this line" : lx_.error;
      // The line's words may be any bytes: shown escaped, never as they are.
      shared_.error = win::ShownText(script_.string() + ":" + std::to_string(at_) + ": " + why);
    }
    reported_ = true;  // an included script reports its own line once
    return false;
  }
  // The block that began on line `start` ran to the end of the script.
  bool Unended(size_t start, const char* what) {
    // Callers save at_ before reading the block, so start is the line that opened it, while the
    // message's own line number is the last of the script.
    return lx_.Fail(std::string("the ") + what + " that begins on line " + std::to_string(start) + " has no \"end\"");
  }
  bool ReadData(const fs::path& p, std::vector<uint8_t>* bytes) {
    std::string why;
    const std::optional<std::string> data = read_(p, &why);
    if (!data) return lx_.Fail("cannot read " + p.string() + ": " + why);
    bytes->assign(data->begin(), data->end());
    return true;
  }
  static std::u16string U(const std::string& s) { return win::FromUtf8(s); }

  // A second definition of a resource would silently replace the first.
  bool Claim(uint32_t type, uint32_t id) {
    const std::string here = script_.filename().string() + ":" + std::to_string(at_);
    // emplace leaves an existing entry alone, so on a duplicate `it` still holds the first place.
    // Claim runs on the opening line, before a block moves at_ on. A data line shares the key
    // space, so its type number can clash with a string or picture.
    auto [it, fresh] = shared_.defined.emplace(std::make_pair(type, id), here);
    if (fresh) return true;
    return lx_.Fail("resource " + std::to_string(id) + " of type " + std::to_string(type) +
                    " is defined twice, first at " + it->second);
  }

  bool Add(uint32_t type, uint32_t id, std::vector<uint8_t> bytes) {
    // The total is checked before the writer gets the bytes, and it spans the included scripts as
    // well.
    shared_.bytes += bytes.size();
    if (shared_.bytes > kMaxModule)
      return lx_.Fail("the resources come to more than " + std::to_string(kMaxModule >> 20) + " MB");
    w_.Add(type, id, std::move(bytes));
    return true;
  }

  // The text is stored as bare UTF-16 units, low byte first, with neither length nor closing zero:
  // "A" becomes 41 00.
  bool StringLine() {
    uint32_t id;
    std::string s;
    // The order matters: Claim needs the id that U32 has just read, and each step runs only if the
    // one before it succeeded.
    if (!lx_.U32(&id) || !Claim(win::kRtString, id) || !lx_.Quoted(&s) || !lx_.End()) return false;
    std::vector<uint8_t> bytes;
    for (char16_t c : U(s)) Put16(bytes, c);
    return Add(win::kRtString, id, std::move(bytes));
  }

  bool DataLine() {
    uint32_t type, id;
    std::string how, arg;
    std::vector<uint8_t> bytes;
    if (!lx_.U32(&type) || !lx_.U32(&id) || !Claim(type, id)) return false;
    if (!lx_.Word(&how) || (how != "hex" && how != "file")) return lx_.Fail("expected hex or file after the id");
    if (!lx_.Quoted(&arg) || !lx_.End()) return false;
    if (how == "hex") {
      if (!Hex(arg, &bytes)) return lx_.Fail("the hex text is not pairs of hex digits");
    } else if (!ReadData(script_.parent_path() / arg, &bytes)) {
      return false;
    }
    return Add(type, id, std::move(bytes));
  }

  bool Picture(uint32_t type) {
    uint32_t id;
    std::string how;
    int16_t hot_x = 0, hot_y = 0;
    if (!lx_.U32(&id) || !Claim(type, id)) return false;
    // Only a cursor carries a hot spot, and it stands before the word file or pixels.
    if (type == win::kRtCursor && (!lx_.I16(&hot_x) || !lx_.I16(&hot_y))) return false;
    if (!lx_.Word(&how) || (how != "file" && how != "pixels")) return lx_.Fail("expected file or pixels after the id");
    Rgba img;
    if (how == "file") {
      std::string file, why;
      if (!lx_.Quoted(&file) || !lx_.End()) return false;
      if (!ReadPng(script_.parent_path() / file, read_, &img, &why)) return lx_.Fail(why);
    } else if (!lx_.End() || !Pixels(&img)) {
      return false;
    }
    // Icons are stored with alpha in any case; a bitmap gets it only when some pixel is not
    // opaque.
    if (type != win::kRtCursor) return Add(type, id, PackedDib(img, type == win::kRtIcon));
    // The size is known only once the picture is read, so the check comes late. For a picture 16
    // wide hot_x may be 0 to 15.
    if (hot_x < 0 || hot_y < 0 || hot_x >= img.width || hot_y >= img.height)
      return lx_.Fail("the hot spot " + std::to_string(hot_x) + "," + std::to_string(hot_y) +
                      " lies outside the " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                      " picture");
    std::vector<uint8_t> bytes;
    // A cursor resource starts with its hot spot as two 16-bit numbers, and the bitmap follows
    // directly.
    Put16(bytes, static_cast<uint16_t>(hot_x));
    Put16(bytes, static_cast<uint16_t>(hot_y));
    const std::vector<uint8_t> dib = PackedDib(img, true);
    bytes.insert(bytes.end(), dib.begin(), dib.end());
    return Add(type, id, std::move(bytes));
  }

  // Reads colour lines and | rows up to "end". A colour must come before the rows that use it, and
  // giving a character again changes it for later rows only.
  bool Pixels(Rgba* img) {
    std::map<char, std::array<uint8_t, 4>> colours;
    std::string kw;
    const size_t start = at_;
    while (NextInBlock(&kw)) {
      if (kw == "end") return lx_.End() && (img->height > 0 || lx_.Fail("the picture has no row"));
      if (kw == "colour") {
        std::string c, v;
        // One character means one byte, so a letter outside ASCII, several bytes in UTF-8, is
        // refused.
        if (!lx_.Word(&c) || c.size() != 1) return lx_.Fail("expected one character after colour");
        if (!lx_.Word(&v)) return lx_.Expected("RRGGBB or none");
        if (!lx_.End()) return false;
        if (v == "none") {
          // Fully transparent; one such pixel in use makes PackedDib choose 32 bits.
          colours[c[0]] = {0, 0, 0, 0};
        } else {
          char* end = nullptr;
          unsigned long rgb = std::strtoul(v.c_str(), &end, 16);
          if (v.size() != 6 || *end) return lx_.Fail("\"" + v + "\" is neither RRGGBB nor none");
          colours[c[0]] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
        }
      } else if (kw[0] == '|') {
        // The row comes from the raw line, so # can be a pixel and no comment can follow. Blanks
        // are trimmed at the ends only; one in the middle fails, since no colour line can name a
        // blank.
        std::string row = lx_.line.substr(lx_.line.find('|') + 1);
        while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.pop_back();
        while (!row.empty() && (row.front() == ' ' || row.front() == '\t')) row.erase(0, 1);
        // The first row sets the width that later rows must match.
        if (img->height == 0) img->width = static_cast<int>(row.size());
        if (row.empty()) return lx_.Fail("the row has no pixel");
        if (static_cast<int>(row.size()) != img->width)
          return lx_.Fail("the row has " + std::to_string(row.size()) + " pixels, the first had " +
                          std::to_string(img->width));
        for (char c : row) {
          auto it = colours.find(c);
          if (it == colours.end()) return lx_.Fail(std::string("no colour was given for '") + c + "'");
          img->px.insert(img->px.end(), it->second.begin(), it->second.end());
        }
        ++img->height;
      } else {
        return lx_.Fail("\"" + kw + "\" is not a line of a picture");
      }
    }
    return Unended(start, "picture");
  }

  bool Dialog() {
    uint32_t id;
    win::DialogTemplate t;
    if (!lx_.U32(&id) || !Claim(win::kRtDialog, id) || !lx_.I16(&t.x) || !lx_.I16(&t.y) || !lx_.I16(&t.cx) || !lx_.I16(&t.cy) || !lx_.End())
      return false;
    std::string kw, why;
    const size_t start = at_;
    while (NextInBlock(&kw)) {
      std::string s;
      if (kw == "end") {
        if (!lx_.End()) return false;
        // The template is encoded only at "end", so the lines of the block may come in any order.
        return Add(win::kRtDialog, id, win::EncodeDialogTemplate(t));
      }
      if (kw == "caption") {
        if (!lx_.Quoted(&s) || !lx_.End()) return false;
        t.caption = U(s);
      } else if (kw == "class") {
        if (!lx_.Quoted(&s) || !lx_.End()) return false;
        t.class_name = U(s);
      } else if (kw == "style" || kw == "exstyle") {
        if (!lx_.Word(&s)) return lx_.Expected("a style");
        if (!lx_.End()) return false;
        // Style works on the bits already there, so several style lines add up and a ~ term can
        // take some out.
        if (!Style(s, kw == "style" ? &t.style : &t.exstyle, &why)) return lx_.Fail(why);
      } else if (kw == "font") {
        int64_t size, weight = 400;
        if (!lx_.Number(&size, 1, 72) || !lx_.Quoted(&s)) return false;
        t.font_size = static_cast<uint16_t>(size);
        t.font_face = U(s);
        // Weight comes before italic, so an italic font must state its weight: font 9 "Face" 400
        // italic.
        if (!lx_.AtEnd() && !lx_.Number(&weight, 0, 1000)) return false;
        t.font_weight = static_cast<uint16_t>(weight);
        std::string italic;
        if (!lx_.AtEnd() && (!lx_.Word(&italic) || italic != "italic")) return lx_.Fail("expected italic or the end");
        if (!lx_.End()) return false;
        t.italic = !italic.empty();
      } else if (kw == "control") {
        win::DialogTemplate::Control c;
        int64_t cid;
        std::string cls, text, style, exstyle;
        // The id may be written signed or unsigned, as -1 or as 65535. Name says nothing when the
        // word is missing, so Expected supplies the message; if a quoted name failed, its own
        // error stands.
        if (!lx_.Number(&cid, -32768, 0xFFFF) || (!lx_.Name(&cls) && !lx_.Expected("a class name")) ||
            !lx_.Quoted(&text) || !lx_.I16(&c.x) ||
            !lx_.I16(&c.y) || !lx_.I16(&c.cx) || !lx_.I16(&c.cy))
          return false;
        c.id = static_cast<int32_t>(cid);
        c.class_name = U(cls);
        c.text = U(text);
        // Set before the line's styles are applied, so that a ~ term can remove either default.
        c.style = ui::WS_CHILD | ui::WS_VISIBLE;
        if (!lx_.AtEnd() && lx_.Word(&style) && !Style(style, &c.style, &why)) return lx_.Fail(why);
        if (!lx_.AtEnd() && lx_.Word(&exstyle) && !Style(exstyle, &c.exstyle, &why)) return lx_.Fail(why);
        if (!lx_.End()) return false;
        t.controls.push_back(std::move(c));
      } else {
        return lx_.Fail("\"" + kw + "\" is not a line of a dialog");
      }
    }
    return Unended(start, "dialog");
  }

  // Reads one level of a menu up to its own "end". Each popup recurses, and since the calls share
  // at_, the outer loop goes on after the popup's "end". A level without items is accepted.
  bool MenuItems(std::vector<win::MenuTemplate::Item>* items, int depth) {
    // The menu itself is depth 0, so eight popups may nest and the ninth fails; this bounds the
    // recursion.
    if (depth > 8) return lx_.Fail("menus nest more than 8 deep");
    std::string kw;
    const size_t start = at_;
    while (NextInBlock(&kw)) {
      win::MenuTemplate::Item it;
      std::string s;
      if (kw == "end") return lx_.End();
      if (kw == "separator") {
        if (!lx_.End()) return false;
        it.flags = 0x800;
      } else if (kw == "item") {
        int64_t id;
        if (!lx_.Number(&id, 0, 0xFFFF) || !lx_.Quoted(&s)) return false;
        it.id = static_cast<uint32_t>(id);
        it.text = U(s);
        std::string opt;
        while (!lx_.AtEnd()) {
          lx_.Word(&opt);
          // Options combine: grayed checked gives 0x9.
          if (opt == "grayed") it.flags |= 0x1;
          else if (opt == "disabled") it.flags |= 0x2;
          else if (opt == "checked") it.flags |= 0x8;
          else return lx_.Fail("\"" + opt + "\" is not grayed, disabled or checked");
        }
      } else if (kw == "popup") {
        if (!lx_.Quoted(&s) || !lx_.End()) return false;
        it.flags = win::MenuTemplate::kPopup;
        it.text = U(s);
        // The submenu is filled before the item is moved into the list, so the whole subtree goes
        // with it.
        if (!MenuItems(&it.items, depth + 1)) return false;
      } else {
        return lx_.Fail("\"" + kw + "\" is not a line of a menu");
      }
      items->push_back(std::move(it));
    }
    return Unended(start, depth == 0 ? "menu" : "popup");
  }

  bool Include() {
    std::string file;
    // Stops a script that includes itself. The outermost script has depth 0.
    if (depth_ >= 8) return lx_.Fail("includes nest more than 8 deep");
    // Depth alone would not do: two includes in each script, 8 levels deep, already come to 2 + 4
    // + ... + 256 = 510 scripts.
    if (++shared_.includes > kMaxIncludes)
      return lx_.Fail("more than " + std::to_string(kMaxIncludes) + " scripts are included");
    if (!lx_.Quoted(&file) || !lx_.End()) return false;
    // Relative to the script holding this line, not to the outermost one.
    const fs::path p = script_.parent_path() / file;
    std::string why;
    const std::optional<std::string> text = read_(p, &why);
    if (!text) return lx_.Fail("cannot read " + p.string() + ": " + why);
    if (Binary(*text)) return lx_.Fail(p.string() + " " + kNoScript);
    Compiler inner(p, SplitLines(*text), read_, w_, shared_, depth_ + 1);
    if (inner.Run()) return true;
    reported_ = true;  // the included script named its own line
    return false;
  }

  bool Menu() {
    uint32_t id;
    win::MenuTemplate t;
    if (!lx_.U32(&id) || !Claim(win::kRtMenu, id) || !lx_.End() || !MenuItems(&t.items, 0)) return false;
    return Add(win::kRtMenu, id, win::EncodeMenuTemplate(t));
  }

  fs::path script_;
  std::vector<std::string> lines_;
  size_t at_ = 0;
  Lexer lx_;
  const FileReader& read_;
  win::ResourceWriter& w_;
  Compilation& shared_;
  int depth_ = 0;
  bool reported_ = false;
};

}  // namespace

std::optional<std::string> ReadDiskFile(const fs::path& path, std::string* why) {
  return win::ReadInputFile(path, kMaxInput, why);
}

Outcome CompileScript(const fs::path& script, std::string_view text, const FileReader& read,
                      win::ResourceWriter& writer) {
  Outcome outcome;
  if (Binary(text)) {
    outcome.error = win::ShownText(script.string()) + " " + kNoScript;
    return outcome;
  }
  Compilation shared;
  Compiler c(script, SplitLines(text), read, writer, shared);
  outcome.ok = c.Run();
  // Counts claims, so after a failure it may include a resource whose bytes were never added.
  outcome.resources = shared.defined.size();
  outcome.error = std::move(shared.error);
  return outcome;
}

}  // namespace rescomp
