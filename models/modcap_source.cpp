/*
 * Turns a JSON capability source and its chain of bases into one byte image of the capability
 * format. CompileSource loads and merges the sources into a single JSON value, from which Compile
 * fills a fixed block and a series of tables. Each table is appended to an Image, which answers
 * the 16-bit offset that goes into the header; header and block are written last, into space kept
 * free at the front. Print modes must be built before media, because media records carry the class
 * numbers handed out there. A wrong value throws from wherever it is found, and CompileSource
 * turns the exception into an error text.
 */
#include "models/modcap_source.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "monitor/cap_format.h"
#include "platform/win/file_util.h"

namespace modcap {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace capfile;

namespace {

// Carries a message about the source up to CompileSource, which catches it as a std::exception
// together with the exceptions of the JSON library.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Being noreturn, it lets callers go on after a failed check as if the value were good, with no
// return value to invent.
[[noreturn]] void Fail(const std::string& what) { throw Fault(what); }

// The source itself is depth 0, so a chain of eight bases loads and a ninth is refused. A file
// that names itself ends the same way.
constexpr int kMaxBases = 8;
// Sources nest a few levels. Copies, merges and messages of values recurse,
// so a deeper source is refused while it is parsed.
constexpr int kMaxNesting = 32;
// Every offset and size of the format is 16-bit.
constexpr size_t kMaxFile = 0xFFFF;

// A text value, or a fault naming `what`.
std::string Str(const json& v, const std::string& what) {
  if (!v.is_string()) Fail(what + ": not a text");
  return v.get<std::string>();
}

// The bytes of `count` records of `size`, refused before they are made when
// they could not fit in the file.
std::vector<uint8_t> Records(size_t count, size_t size, const char* what) {
  // Dividing instead of multiplying keeps the test free of overflow. For records of 134 bytes,
  // 65535 / 134 gives 489, so 490 records are refused. Image::Add later counts what the file
  // already holds. The bytes start as zero, and the encoders rely on that for the fields they
  // skip.
  if (count > kMaxFile / size) Fail(std::string(what) + ": the file would reach 64 KB");
  return std::vector<uint8_t>(count * size);
}

// Loads the deepest base first and patches each nearer source over it on the way back, so the
// source closest to the one asked for wins.
json Load(const fs::path& p, const SourceReader& read, int depth = 0) {
  if (depth > kMaxBases) Fail(p.string() + ": more than " + std::to_string(kMaxBases) + " bases (a loop?)");
  std::string why;
  const std::optional<std::string> text = read(p, &why);
  if (!text) Fail("cannot read " + p.string() + ": " + why);
  // The parser calls this as it enters and leaves values. Throwing from it ends the parse at once,
  // before a deep value exists that later copies would have to walk; returning true keeps the
  // value.
  const auto nesting = [&](int level, json::parse_event_t, json&) {
    if (level > kMaxNesting) Fail(p.string() + ": values nest more than " + std::to_string(kMaxNesting) + " deep");
    return true;
  };
  // Bad syntax throws the library's own exception, which CompileSource reports like any other.
  json j = json::parse(*text, nesting, /*allow_exceptions=*/true, /*ignore_comments=*/true);
  if (!j.is_object()) Fail(p.string() + ": not a JSON object");
  if (j.contains("base")) {
    // The name is taken relative to the file that holds it, so each link of a chain may lie in a
    // different directory.
    json base = Load(p.parent_path() / Str(j["base"], p.string() + ": base"), read, depth + 1);
    // Removed before the merge, or the path would show up as a member of the result.
    j.erase("base");
    // A merge patch replaces arrays whole and deletes an inherited member where the nearer source
    // says null. A source giving only bins.default keeps the inherited bins.list.
    base.merge_patch(j);
    return base;
  }
  return j;
}

// The answer refers into `j` and lives no longer than it does. A value that is not an object
// counts as lacking the member, so callers need not test the type first.
const json& Need(const json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) Fail(std::string("missing \"") + key + "\"");
  return j.at(key);
}

// Numbers may be written in hex as texts ("0x0C00").
uint64_t Unsigned(const json& v, uint64_t max, const std::string& what) {
  uint64_t n = 0;
  if (v.is_number_unsigned()) {
    n = v.get<uint64_t>();
  } else if (v.is_number_integer()) {
    // Parsed numbers without a sign are unsigned already. This branch takes negative ones, and
    // also the defaults built from int in this code, such as json(0) and json(1), which the
    // library holds as signed.
    if (v.get<int64_t>() < 0) Fail(what + ": negative");
    n = uint64_t(v.get<int64_t>());
  } else if (v.is_string()) {
    const std::string s = v.get<std::string>();
    size_t used = 0;
    try {
      // Base 0 reads the prefix: "0x0C00" is 3072, while a leading zero alone means octal, so
      // "010" is 8.
      n = std::stoull(s, &used, 0);
    } catch (const std::exception&) {
      Fail(what + ": not a number: " + s);
    }
    // stoull stops at the first character it cannot use; without this test "12abc" would pass as
    // 12.
    if (used != s.size()) Fail(what + ": not a number: " + s);
  } else {
    Fail(what + ": not a number");
  }
  if (n > max) Fail(what + ": " + std::to_string(n) + " out of range");
  return n;
}

// The narrowing casts here and below lose nothing, because Unsigned has already refused anything
// above the limit.
uint16_t U16(const json& v, const std::string& what) { return uint16_t(Unsigned(v, 0xFFFF, what)); }
uint32_t U32(const json& v, const std::string& what) { return uint32_t(Unsigned(v, 0xFFFFFFFF, what)); }
// The default stands in for an absent member only; one that is present but malformed still fails.
uint32_t U32Or(const json& j, const char* key, uint32_t def) { return j.contains(key) ? U32(j[key], key) : def; }

// For fields that may be negative. Unlike Unsigned it takes no texts, so hex is not available
// here.
int32_t I32(const json& v, const std::string& what) {
  if (!v.is_number_integer()) Fail(what + ": not an integer");
  int64_t n = v.get<int64_t>();
  if (n < INT32_MIN || n > INT32_MAX) Fail(what + ": out of range");
  return int32_t(n);
}

// A length in 1/2400 inch.
uint16_t Length(const json& v, const std::string& what) {
  // A bare number is in 1/2400 inch already. With a unit, "8.5in" becomes 8.5 * 2400 = 20400, and
  // "210mm" becomes 19842.52, rounded to 19843.
  if (!v.is_string()) return U16(v, what);
  const std::string s = v.get<std::string>();
  double per_unit = 0;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, "in") == 0) {
    per_unit = 2400.0;
  } else if (s.size() > 2 && s.compare(s.size() - 2, 2, "mm") == 0) {
    per_unit = 2400.0 / 25.4;
  } else {
    // A text without a unit may still be a number in hex, which U16 understands.
    return U16(v, what);
  }
  const std::string number = s.substr(0, s.size() - 2);
  double value = 0;
  size_t used = 0;
  try {
    value = std::stod(number, &used);
  } catch (const std::exception&) {
    // Sends a text that does not parse to the same refusal as one with characters left over.
    used = 0;
  }
  // stod also accepts "inf" and "nan", hence the test for a finite value. A space before the unit
  // is refused too: "8 in" leaves "8 ", of which one character is used.
  if (used == 0 || used != number.size() || !std::isfinite(value)) Fail(what + ": not a length: " + s);
  const double units = std::round(value * per_unit);
  // Tested before the cast, since converting a double outside the target's range is undefined. The
  // largest length is 65535 units, a little over 27.3 inches.
  if (!(units >= 0 && units <= 0xFFFF)) Fail(what + ": length out of range: " + s);
  return uint16_t(units);
}

// Copies the characters and writes no terminator, so whatever `out` held behind them stays there.
void Text(const json& v, char16_t* out, size_t chars, const std::string& what) {
  const std::string s = Str(v, what);
  // One place stays free behind the longest text: a field of 32 takes 31 characters.
  if (s.size() >= chars) Fail(what + ": \"" + s + "\" longer than " + std::to_string(chars - 1) + " characters");
  for (unsigned char c : s) {
    // Within ASCII one byte is one UTF-16 unit, so the length test above holds for the output as
    // well. The loop variable is unsigned so that high bytes compare as 0x80 and up, not as
    // negative.
    if (c >= 0x80) Fail(what + ": only ASCII text is accepted");
    *out++ = char16_t(c);
  }
}

// The file as it grows. An offset stays valid because areas are only appended, never moved or
// removed.
struct Image {
  std::vector<uint8_t> bytes;
  // Appends an area and answers its 16-bit offset; the whole file must stay
  // below 64 KB, since every offset and size of the format is 16-bit.
  Area Add(const std::vector<uint8_t>& data, const char* what) {
    // An absent table adds nothing and gets an empty area instead of an offset to no data.
    if (data.empty()) return {};
    // Once this holds, offset and size both fit the casts below. A file of exactly 65535 bytes is
    // still accepted.
    if (bytes.size() + data.size() > 0xFFFF) Fail(std::string(what) + ": the file would reach 64 KB");
    Area a{uint16_t(bytes.size()), uint16_t(data.size())};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return a;
  }
};

// ---- printer block -------------------------------------------------------

void FillBlock(const json& src, Block& b) {
  // Expects a fresh Block: the bin mask and the template flags are built up with OR, so bits left
  // from earlier use would stay set.
  b.start_mark = kStartMark;
  b.end_mark = kEndMark;
  Text(Need(src, "model_name"), b.model_name, kModelNameChars, "model_name");
  Text(Need(src, "resource_module"), b.resource_module, kResourceNameChars, "resource_module");
  const uint16_t model_index = U16(Need(src, "model_index"), "model_index");
  // The number ends up in the low half of encap[10] further down, so it is checked before that
  // word is put together.
  if (model_index > 5) Fail("model_index: 0-5");

  const json& basic = Need(src, "basic_info");
  b.basic_word1 = U16(Need(basic, "word1"), "basic_info.word1");
  b.basic_word2 = U16(Need(basic, "word2"), "basic_info.word2");
  b.basic_value3 = U32Or(basic, "value3", 0);
  b.basic_value4 = U32Or(basic, "value4", 0);
  b.basic_value5 = U32Or(basic, "value5", 0);
  for (const char* f : {"field6", "field7"}) {
    if (!basic.contains(f)) continue;
    const auto& list = basic[f];
    // The bound protects the fixed arrays written below. A shorter list leaves the remaining bytes
    // untouched.
    if (!list.is_array() || list.size() > 16) Fail(std::string("basic_info.") + f + ": at most 16 bytes");
    // The sixth character of the name is its digit, which picks the array.
    uint8_t* out = f[5] == '6' ? b.basic_field6 : b.basic_field7;
    for (size_t i = 0; i < list.size(); ++i) out[i] = uint8_t(Unsigned(list[i], 0xFF, f));
  }

  b.defaults = U32(Need(src, "defaults"), "defaults");

  const json& enc = Need(src, "encapsulator");
  b.encap[8] = U32(Need(enc, "kind"), "encapsulator.kind");
  b.encap[4] = U32(Need(enc, "advance_flags"), "encapsulator.advance_flags");
  b.encap[5] = U32(Need(enc, "page_flags"), "encapsulator.page_flags");
  // Two values share this word: a high part of 2 with model index 3 gives 0x00020003.
  b.encap[10] = (U32Or(enc, "value10_high", 0) << 16) | model_index;
  // These are the slots without a name of their own. Slots 0 and 7 are not taken from the source
  // at all.
  for (int n : {1, 2, 3, 6, 9}) b.encap[n] = U32Or(enc, ("value" + std::to_string(n)).c_str(), 0);
  b.halftone_index = U16(Need(src, "halftone_index"), "halftone_index");

  const json& path = Need(src, "data_path");
  b.path_flags1 = U32(Need(path, "flags1"), "data_path.flags1");
  b.path_flags2 = U32(Need(path, "flags2"), "data_path.flags2");

  const json& bins = Need(src, "bins");
  b.paper_info1 = U32(Need(bins, "default"), "bins.default");
  for (const auto& bit : Need(bins, "list")) {
    uint32_t v = U32(bit, "bins.list");
    // v & (v - 1) clears the lowest set bit, so anything left means several bits: 4 & 3 is 0 and
    // passes, 6 & 5 is 4 and fails.
    if (v == 0 || (v & (v - 1)) != 0) Fail("bins.list: one bit per bin");
    b.paper_info2 |= v;
  }
  // Has to follow the loop, which completes the mask. A default of 0 skips the test.
  if (b.paper_info1 && !(b.paper_info2 & b.paper_info1)) Fail("bins.default is not in bins.list");

  const json& custom = Need(src, "custom_range");
  b.custom_min_width = Length(Need(custom, "min_width"), "custom_range.min_width");
  b.custom_max_width = Length(Need(custom, "max_width"), "custom_range.max_width");
  b.custom_min_height = Length(Need(custom, "min_height"), "custom_range.min_height");
  b.custom_max_height = Length(Need(custom, "max_height"), "custom_range.max_height");
  if (b.custom_min_width > b.custom_max_width || b.custom_min_height > b.custom_max_height)
    Fail("custom_range: smallest above largest");

  const json& help = Need(src, "help_files");
  if (!help.is_array() || help.size() != kHelpFiles) Fail("help_files: seven names, slots 0-6");
  for (size_t i = 0; i < kHelpFiles; ++i) Text(help[i], b.help_files[i], kHelpNameChars, "help_files");

  // value() answers a copy, which the const reference keeps alive until the function ends. Leaving
  // the member out means no videos.
  const json& videos = src.value("videos", json::array());
  if (videos.size() > kVideos) Fail("videos: at most 20");
  for (size_t i = 0; i < videos.size(); ++i) {
    Text(Need(videos[i], "file"), b.videos[i].file, kVideoNameChars, "videos.file");
    b.videos[i].link = U32(Need(videos[i], "link"), "videos.link");
    if (b.videos[i].link < 300 || b.videos[i].link > 326) Fail("videos.link: video codes are 300-326");
  }

  // Property pages go into the odd user-interface words in the order the
  // reader lists them, each enabled by its template bit.
  static constexpr uint32_t kTemplateBits[9] = {0x001, 0x002, 0x004, 0x008, 0x100, 0x020, 0x040, 0x080, 0x200};
  const json& ui = Need(src, "ui");
  const json& pages = Need(ui, "pages");
  if (!pages.is_array() || pages.size() > 9) Fail("ui.pages: at most nine templates");
  for (size_t i = 0; i < pages.size(); ++i) {
    // Words are counted from 1 in the source's terms, so page i goes to word 2i + 1, which is
    // index 2i.
    b.ui_words[2 * i] = U16(pages[i], "ui.pages");
    if (b.ui_words[2 * i] == 0) Fail("ui.pages: template 0");
    // The bits follow the page's position, not its template number. Five pages give 0x001 + 0x002
    // + 0x004 + 0x008 + 0x100 = 0x10F.
    b.template_flags |= kTemplateBits[i];
  }
  // Word 19, directly behind the nine pairs of page and even words at indexes 0 to 17.
  b.ui_words[18] = U16(Need(ui, "billboard_template"), "ui.billboard_template");
  const json& even = ui.value("even_words", json::array());
  if (even.size() > 9) Fail("ui.even_words: nine words (2, 4, ..., 18)");
  for (size_t i = 0; i < even.size(); ++i) b.ui_words[2 * i + 1] = U16(even[i], "ui.even_words");
  b.ui_flags = U32(Need(ui, "flags"), "ui.flags");
  b.ui_value3 = U32(Need(ui, "value3"), "ui.value3");
}

// ---- tables --------------------------------------------------------------

std::vector<uint8_t> Papers(const json& src, uint16_t* count) {
  const json& list = Need(src, "papers");
  if (!list.is_array() || list.empty() || list.size() > kMaxPapers) Fail("papers: 1 to 32 records");
  // Margins shared by the papers that give none. They are looked up lazily, so the member may be
  // absent when each paper brings its own.
  const json& margins = src.value("paper_margins", json::object());
  std::vector<uint8_t> out = Records(list.size(), kPaperRecordSize, "papers");
  std::set<uint16_t> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& p = list[i];
    PaperRecord r;
    r.id = U16(Need(p, "id"), "papers.id");
    const std::string where = "paper " + std::to_string(r.id);
    if (r.id > 31 || r.id == 17 || r.id == 18 || r.id == 28)
      Fail(where + ": ids 0-31; 17, 18 and 28 are read through papers 0, 3 and 21");
    if (!seen.insert(r.id).second) Fail(where + ": listed twice");
    const json& size = Need(p, "size");
    // In `v`, 0-1 hold the size, 2-5 the smallest margins, 6-9 the default margins and 10-11 the
    // rotations. A list that is too short makes at() throw, which ends the compilation like any
    // other wrong value.
    r.v[0] = Length(size.at(0), where);
    r.v[1] = Length(size.at(1), where);
    const json& minm = p.contains("min_margins") ? p["min_margins"] : Need(margins, "min");
    // A paper with smallest margins but no default ones uses the smallest as its default, rather
    // than a shared default that might lie below them.
    const json& defm = p.contains("margins") ? p["margins"]
                       : p.contains("min_margins") ? p["min_margins"]
                                                   : Need(margins, "default");
    for (int k = 0; k < 4; ++k) {
      r.v[2 + k] = Length(minm.at(k), where + " min_margins");
      r.v[6 + k] = Length(defm.at(k), where + " margins");
      if (r.v[6 + k] < r.v[2 + k]) Fail(where + ": a margin below its smallest margin");
    }
    // The first two margins come off the width, the last two off the height. A size equal to their
    // sum is refused as well, since nothing would remain.
    if (r.v[0] <= uint32_t(r.v[6]) + r.v[7] || r.v[1] <= uint32_t(r.v[8]) + r.v[9])
      Fail(where + ": margins leave nothing to print on");
    const json& rot = p.value("rotation", json::array({0, 90}));
    for (int k = 0; k < 2; ++k) {
      r.v[10 + k] = U16(rot.at(k), where + " rotation");
      if (r.v[10 + k] != 0 && r.v[10 + k] != 90 && r.v[10 + k] != 270) Fail(where + ": rotation 0, 90 or 270");
    }
    EncodePaper(r, &out[i * kPaperRecordSize]);
  }
  *count = uint16_t(list.size());
  return out;
}

// Looks the name up exactly as spelled, with the horizontal figure first: "600x300" has a code,
// "300x600" has none.
uint32_t ResolutionCode(const json& v, const std::string& what) {
  static const std::map<std::string, uint32_t> kCodes = {{"75x75", 1},   {"150x75", 2},  {"150x150", 4}, {"300x150", 8},
                                                         {"300x300", 16}, {"600x300", 32}, {"600x600", 64}};
  const std::string name = Str(v, what + ": resolution");
  auto it = kCodes.find(name);
  if (it == kCodes.end()) Fail(what + ": resolution " + name + " has no code");
  return it->second;
}

// `classes` must already be filled by PrintModes; a media record stores the number of its class,
// not the name.
std::vector<uint8_t> Media(const json& src, const std::map<std::string, uint16_t>& classes) {
  const json& list = Need(src, "media");
  if (!list.is_array() || list.empty()) Fail("media: at least one media type");
  std::vector<uint8_t> out = Records(list.size(), kMediaRecordSize, "media");
  std::set<uint8_t> identities;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& m = list[i];
    MediaTypeRecord r;
    r.id = U16(Need(m, "code"), "media.code");
    // dump() shows the code as the source wrote it, so a hex text can be searched for.
    const std::string where = "media " + Need(m, "code").dump();
    // 0x0101 and 0x0201 share the low byte 0x01, so the second one is refused.
    if (!identities.insert(uint8_t(r.id)).second) Fail(where + ": its low byte names another media too");
    auto cls = classes.find(Str(Need(m, "mode_class"), where + ": mode_class"));
    if (cls == classes.end()) Fail(where + ": unknown mode_class");
    r.mode_class = cls->second;
    uint16_t q = U16(Need(m, "default_quality"), where);
    if (q > 2) Fail(where + ": default_quality 0-2");
    // Qualities are stored as bits, not numbers: 0, 1 and 2 become 1, 2 and 4.
    r.default_quality = uint16_t(1u << q);
    for (const auto& x : m.value("replaced_qualities", json::array())) {
      uint16_t rq = U16(x, where);
      if (rq > 2 || rq == q) Fail(where + ": replaced_qualities 0-2 other than the default");
      // Uses the same bits as the default. With default quality 1, replacing 0 and 2 gives 1 + 4 =
      // 5.
      r.quality_flags |= uint8_t(1u << rq);
    }
    const json& res = Need(m, "resolutions");
    if (!res.is_array() || res.size() != 3) Fail(where + ": three resolutions, quality 0-2");
    for (int k = 0; k < 3; ++k) r.resolution[k] = ResolutionCode(res[k], where);
    EncodeMedia(r, &out[i * kMediaRecordSize]);
  }
  return out;
}

// The table may be empty, in which case the header gets an empty area and a count of 0. Unique ids
// from 0 to 63 limit it to 64 records.
std::vector<uint8_t> Events(const json& src, uint16_t* count) {
  const json& list = Need(src, "events");
  std::vector<uint8_t> out = Records(list.size(), kEventRecordSize, "events");
  std::set<uint32_t> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& e = list[i];
    EventRecord r;
    r.event = U32(Need(e, "event"), "events.event");
    if (r.event > 63) Fail("events: ids 0-63");
    if (!seen.insert(r.event).second) Fail("event " + std::to_string(r.event) + " listed twice");
    r.priority = I32(Need(e, "priority"), "events.priority");
    r.value3 = U32(Need(e, "value3"), "events.value3");
    r.error_code = U32(Need(e, "error_code"), "events.error_code");
    EncodeEvent(r, &out[i * kEventRecordSize]);
  }
  *count = uint16_t(list.size());
  return out;
}

// ---- print modes ---------------------------------------------------------

// A named print-mode definition may extend another ("like").
json ResolveMode(const json& modes, const std::string& name, int depth = 0) {
  // Seventeen definitions may be chained; a mode that leads back to itself runs into this limit
  // instead of recursing on.
  if (depth > 16) Fail("print_modes: \"like\" goes round in circles at " + name);
  if (!modes.contains(name)) Fail("print_modes: no mode \"" + name + "\"");
  json m = modes[name];
  if (m.contains("like")) {
    json base = ResolveMode(modes, Str(m["like"], "print_modes: " + name + ": like"), depth + 1);
    m.erase("like");
    // The nearer definition wins. Its "planes", being an array, replace the inherited list whole,
    // so a mode that changes one plane has to restate the others.
    base.merge_patch(m);
    return base;
  }
  return m;
}

// The 134-byte record; offsets are those the engine, the playback driver
// and the test header read.
void EncodeMode(const json& m, uint16_t mode_class, uint16_t key, uint8_t* p, const std::string& where) {
  auto res = [&](const char* layer, uint16_t* x, uint16_t* y, uint16_t* kind) {
    const json& l = Need(m, layer);
    *x = U16(Need(l, "res").at(0), where);
    *y = U16(Need(l, "res").at(1), where);
    *kind = U16(Need(l, "kind"), where);
  };
  uint16_t bx, by, bk, cx, cy, ck;
  res("black_render", &bx, &by, &bk);
  res("colour_render", &cx, &cy, &ck);
  // The resolution matters only when a black layer is drawn; kind 0 accepts any pair.
  if (bk != 0 && !((bx == 300 && by == 300) || (bx == 600 && by == 600)))
    Fail(where + ": a black layer is drawn at 300 x 300 or 600 x 600");
  if (bk > 2) Fail(where + ": black kind 0, 1 or 2");
  if (ck != 0 && ck != 1 && ck != 2 && ck != 64) Fail(where + ": colour kind 0, 1, 2 or 64");
  // The record arrives zeroed. Bytes 27-29 and 114-131 and the slots of unused planes are not
  // written below and stay zero.
  PutU16(p + 0, mode_class);
  PutU16(p + 2, key);
  PutU16(p + 4, bx);
  PutU16(p + 6, by);
  PutU16(p + 8, bk);
  PutU16(p + 10, cx);
  PutU16(p + 12, cy);
  PutU16(p + 14, ck);
  const uint16_t lists = U16(Need(m, "render_lists"), where);
  if (lists == 0) Fail(where + ": render_lists must be at least 1");
  PutU16(p + 16, lists);
  PutU32(p + 18, U32(Need(m, "halftone"), where));
  const uint32_t fill = U32(Need(m, "black_fill"), where);
  if (fill > 4) Fail(where + ": black_fill 0-4");
  PutU32(p + 22, fill);
  p[26] = uint8_t(Unsigned(m.value("shingling", json(0)), 0xFF, where));
  PutU32(p + 30, U32Or(m, "rK", 0));
  PutU32(p + 34, U32Or(m, "dK", 0));
  PutU32(p + 38, U32Or(m, "UCR", 0));
  PutU32(p + 42, U32Or(m, "white_fill", 0));
  const json& planes = Need(m, "planes");
  if (!planes.is_array() || planes.empty() || planes.size() > 6) Fail(where + ": 1 to 6 planes");
  PutU16(p + 46, uint16_t(planes.size()));
  for (size_t i = 0; i < planes.size(); ++i) {
    // Each plane takes 10 bytes: kind in 4, then resolution across and down and depth in 2 each.
    // The sixth starts at 98 and ends at 107, right before the passes at 108, so a seventh would
    // overwrite them.
    uint8_t* d = p + 48 + 10 * i;
    const json& pl = planes[i];
    PutU32(d, U32(Need(pl, "kind"), where));
    PutU16(d + 4, U16(Need(pl, "res").at(0), where));
    PutU16(d + 6, U16(Need(pl, "res").at(1), where));
    uint16_t depth = U16(Need(pl, "depth"), where);
    if (depth != 1 && depth != 2 && depth != 16 && depth != 32 && depth != 128)
      Fail(where + ": plane depth 1, 2, 16, 32 or 128");
    PutU16(d + 8, depth);
  }
  PutU16(p + 108, U16(m.value("passes", json(1)), where));
  PutU32(p + 110, U32Or(m, "flags", 0));
  PutU16(p + 132, U16(m.value("final_word", json(0)), where));
}

// Numbers the classes by their position in the list and hands the numbers out through
// `class_index`. Reordering mode_classes therefore changes what the media records contain.
std::vector<uint8_t> PrintModes(const json& src, std::map<std::string, uint16_t>* class_index) {
  const json& classes = Need(src, "mode_classes");
  const json& modes = Need(src, "print_modes");
  if (!classes.is_array() || classes.empty()) Fail("mode_classes: at least one class");
  std::vector<uint8_t> out = Records(classes.size(), kModesPerClass * kPrintModeSize, "mode_classes");
  for (size_t k = 0; k < classes.size(); ++k) {
    const json& c = classes[k];
    const std::string name = Str(Need(c, "name"), "mode_classes: name");
    if (!class_index->emplace(name, uint16_t(k)).second) Fail("mode_classes: \"" + name + "\" twice");
    // Later rules override earlier ones; every one of the 27 selector
    // combinations (content 10-12, quality 0-2, pen set 20-22) needs a mode.
    std::string slot[kModesPerClass];
    for (const json& rule : Need(c, "rules")) {
      auto pick = [&](const char* key, int lo) {
        std::vector<int> v;
        // A selector the rule leaves out matches its three values, so a rule with just a mode
        // covers the whole class and works as a first, general one. An empty list matches nothing.
        if (!rule.contains(key)) return std::vector<int>{lo, lo + 1, lo + 2};
        for (const auto& x : rule[key]) {
          const int32_t n = I32(x, "class " + name + ": " + key);
          if (n < lo || n > lo + 2) Fail("class " + name + ": " + key + " outside " + std::to_string(lo) + "-" + std::to_string(lo + 2));
          v.push_back(n);
        }
        return v;
      };
      const std::string mode = Str(Need(rule, "mode"), "class " + name + ": mode");
      // Content weighs 9, quality 3 and pen 1. Content 11, quality 2, pen 21 lands in slot 9 + 6 +
      // 1 = 16.
      for (int a : pick("content", 10))
        for (int b : pick("quality", 0))
          for (int cc : pick("pen", 20)) slot[9 * (a - 10) + 3 * b + (cc - 20)] = mode;
    }
    for (size_t s = 0; s < kModesPerClass; ++s) {
      // Undoes the slot formula: 16 gives content 10 + 1, quality 5 % 3 = 2 and pen 20 + 1.
      const int a = 10 + int(s / 9), b = int(s / 3 % 3), cc = 20 + int(s % 3);
      const std::string where = "class " + name + " content " + std::to_string(a) + " quality " + std::to_string(b) +
                                " pen " + std::to_string(cc);
      if (slot[s].empty()) Fail(where + ": no mode");
      // The key joins the selectors as decimal digits, with the pen set counted from 0: content
      // 11, quality 2, pen 21 makes 1121. Definitions are resolved and checked here, per slot, so
      // one that no slot reaches is never looked at.
      EncodeMode(ResolveMode(modes, slot[s]), uint16_t(k), uint16_t(a * 100 + b * 10 + (cc - 20)),
                 &out[(k * kModesPerClass + s) * kPrintModeSize], where + " (" + slot[s] + ")");
    }
  }
  return out;
}

std::vector<uint8_t> AssistantPages(const json& src) {
  const json& list = src.value("assistant_pages", json::array());
  std::vector<uint8_t> out = Records(list.size(), kAssistantPageSize, "assistant_pages");
  for (size_t i = 0; i < list.size(); ++i) {
    const json& pg = list[i];
    // A page is a 12-byte head followed by topics of 12 bytes each. Bytes not written here, and
    // the places of missing topics, remain zero.
    uint8_t* p = &out[i * kAssistantPageSize];
    PutU16(p, U16(Need(pg, "caption"), "assistant_pages.caption"));
    PutU16(p + 6, U16(Need(pg, "icon"), "assistant_pages.icon"));
    PutU16(p + 10, U16(pg.value("flags", json(0)), "assistant_pages.flags"));
    const json& topics = Need(pg, "topics");
    // Bounds the writes below: the eighth topic ends at byte 12 + 12 * 8 = 108.
    if (topics.size() > 8) Fail("assistant_pages: at most eight topics a page");
    for (size_t t = 0; t < topics.size(); ++t) {
      uint8_t* q = p + 12 + 12 * t;
      PutU16(q, U16(Need(topics[t], "title"), "topic title"));
      PutU16(q + 2, U16(Need(topics[t], "link"), "topic link"));
      PutU16(q + 6, U16(Need(topics[t], "image"), "topic image"));
      PutU32(q + 8, U32Or(topics[t], "status", 0));
    }
  }
  return out;
}

// Escapes: a table of (code, offset, size) entries into the escape data.
void Escapes(const json& src, std::vector<uint8_t>* table, std::vector<uint8_t>* data) {
  for (const json& e : src.value("escapes", json::array())) {
    std::vector<uint8_t> bytes;
    for (const auto& b : Need(e, "bytes")) bytes.push_back(uint8_t(Unsigned(b, 0xFF, "escapes.bytes")));
    uint8_t entry[kEscapeEntrySize];
    PutU16(entry, U16(Need(e, "code"), "escapes.code"));
    // The offset counts from the start of the escape data, not of the file, and must be taken
    // before the bytes are appended. Escapes of 3 and 5 bytes get offsets 0 and 3. Should the data
    // outgrow 16 bits, Image::Add refuses it afterwards, so a cut-off offset never reaches a file.
    PutU16(entry + 2, uint16_t(data->size()));
    PutU16(entry + 4, uint16_t(bytes.size()));
    table->insert(table->end(), entry, entry + kEscapeEntrySize);
    data->insert(data->end(), bytes.begin(), bytes.end());
  }
}

std::vector<uint8_t> Compile(const json& src) {
  Image img;
  // Keeps room for header and block first, so that the offsets Add answers are already positions
  // in the finished file.
  img.bytes.resize(kFixedSize);
  Block block;
  FillBlock(src, block);
  Header h;
  h.version = kVersion;
  std::map<std::string, uint16_t> classes;
  // Comes before the media because it fills `classes`, which Media looks names up in.
  h.print_modes = img.Add(PrintModes(src, &classes), "print modes");
  uint16_t count = 0;
  std::vector<uint8_t> papers = Papers(src, &count);
  Area a = img.Add(papers, "papers");
  // `count` is used again for the events, so it has to be stored before Events overwrites it.
  h.papers = {a.offset, count, a.size};
  h.media = img.Add(Media(src, classes), "media");
  std::vector<uint8_t> events = Events(src, &count);
  a = img.Add(events, "events");
  h.events = {a.offset, count, a.size};
  std::vector<uint8_t> table, data;
  Escapes(src, &table, &data);
  h.escape_table = img.Add(table, "escape table");
  h.escape_data = img.Add(data, "escape data");
  h.assistant = img.Add(AssistantPages(src), "print-assistant pages");
  // Taken after the last Add, when the image has its final size; Add has kept that within 16 bits.
  h.length = uint16_t(img.bytes.size());

  uint8_t hb[kHeaderSize];
  EncodeHeader(h, hb);
  uint8_t bb[kBlockSize];
  EncodeBlock(block, bb);
  // The header could not be encoded earlier, as its offsets and length were unknown until the
  // tables were in place. Both copies go into the space kept at the front and leave the tables
  // alone.
  std::memcpy(img.bytes.data(), hb, kHeaderSize);
  std::memcpy(img.bytes.data() + kBlockOffset, bb, kBlockSize);
  return img.bytes;
}

}  // namespace

std::optional<std::string> ReadSourceFile(const fs::path& path, std::string* why) {
  return win::ReadInputFile(path, kMaxSource, why);
}

// Both library and own exceptions end here as a text in `error`. The assignment to `file` happens
// after Compile has returned, so a source that fails leaves the caller's bytes as they were.
bool CompileSource(const fs::path& source, const SourceReader& read, std::vector<uint8_t>* file, std::string* error) {
  try {
    *file = Compile(Load(source, read));
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace modcap
