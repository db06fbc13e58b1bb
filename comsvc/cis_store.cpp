/*
 * Keeps settings as text in INI files and reads values from registry keys. A store settles its
 * file and section once, in the constructor; later calls go back to the file through the
 * win::Profile functions, so the object holds no values itself. A store whose constructor failed
 * stays closed, and its reads and writes answer kCISErrBadName. Numbers pass through a fixed-width
 * hex form, and text leaves through one copy routine that reports cutting. The registry class
 * likewise keeps only hive and path and asks again on each call.
 */
#include "comsvc/cis_store.h"

#include <cstring>

#include "platform/win/ini_file.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

std::u16string Str(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// Copies into a caller's buffer of n characters; -4 when cut.
CISErr CopyOut(const std::u16string& text, char16_t* buffer, uint32_t n) {
  // With no room even for the terminator nothing is written, and the answer is the same as for cut
  // text.
  if (!buffer || n == 0) return kCISErrTooLong;
  // One place is kept for the terminator: with n = 4, "abc" fits whole, while "abcd" is cut to
  // "abc" and reported.
  size_t len = text.size() < n ? text.size() : n - 1;
  std::memcpy(buffer, text.data(), len * sizeof(char16_t));
  buffer[len] = 0;
  return len == text.size() ? kCISOk : kCISErrTooLong;
}

win::fs::path FileOf(const std::u16string& path) { return win::fs::path(win::ToUtf8(path)); }

// Null for kCISPrivate as well as for unknown types; the constructor takes the caller's file name
// for the former.
const char16_t* StoreFile(int32_t type) {
  switch (type) {
    case kCISMain: return u"WATCHER.INI";
    case kCISDevice: return u"DEVSTORE.INI";
    case kCISProfile: return u"WIN.INI";
    default: return nullptr;
  }
}

// A store file of type 3: a bare name is a file of the windows folder; a
// path is taken only when its folder is the printer-driver directory.
// Empty for anything else.
win::fs::path PrivateStoreFile(std::u16string_view name) {
  size_t cut = name.find_last_of(u"/\\");
  if (cut == std::u16string_view::npos) return win::ProfilePath(name);
  std::u16string folder(name.substr(0, cut));
  for (auto& c : folder)
    if (c == u'\\') c = u'/';
  std::error_code ec;
  // Both folders are made canonical before they are compared, so that dot-dot parts, symbolic
  // links and other spellings of the same directory come out equal. The weak form accepts trailing
  // parts that do not exist.
  win::fs::path given = win::fs::weakly_canonical(FileOf(folder), ec);
  if (ec) return {};
  win::fs::path drivers = win::fs::weakly_canonical(win::DriversDir(), ec);
  if (ec || given != drivers) return {};
  // The result is built from DriversDir() and the last component alone; the caller's spelling of
  // the folder is dropped once it has matched.
  return win::ResolveNoCase(win::DriversDir(), name.substr(cut + 1));
}

// Any status without a code of its own here becomes an I/O error.
CISErr Map(win::Status s) {
  switch (s) {
    case win::Status::Ok: return kCISOk;
    case win::Status::BadName: return kCISErrBadName;
    case win::Status::NotFound: return kCISErrNotFound;
    default: return kCISErrIo;
  }
}

int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads two hex digits per byte, low byte first: "3412" with bytes = 2 gives 0x34, then 0x12
// shifted up by 8, so 0x1234. The length must match exactly, and *v is written only after all
// digits have passed.
bool DecodeBytes(const std::u16string& text, int bytes, uint32_t* v) {
  if (text.size() != size_t(bytes) * 2) return false;
  uint32_t out = 0;
  for (int i = 0; i < bytes; ++i) {
    int hi = Hex(text[2 * i]), lo = Hex(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out |= uint32_t(hi * 16 + lo) << (8 * i);
  }
  *v = out;
  return true;
}

// The inverse of DecodeBytes, with upper-case digits: 0x1234 as two bytes gives "3412".
std::u16string EncodeBytes(uint32_t v, int bytes) {
  static const char16_t* digits = u"0123456789ABCDEF";
  std::u16string s;
  for (int i = 0; i < bytes; ++i) {
    uint8_t b = static_cast<uint8_t>(v >> (8 * i));
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace

std::u16string CrossInstanceStore::EncodeWord(uint16_t v) { return EncodeBytes(v, 2); }
std::u16string CrossInstanceStore::EncodeDWord(uint32_t v) { return EncodeBytes(v, 4); }

bool CrossInstanceStore::DecodeWord(const std::u16string& text, uint16_t* v) {
  uint32_t x;
  if (!DecodeBytes(text, 2, &x)) return false;
  *v = static_cast<uint16_t>(x);
  return true;
}

bool CrossInstanceStore::DecodeDWord(const std::u16string& text, uint32_t* v) { return DecodeBytes(text, 4, v); }

CrossInstanceStore::CrossInstanceStore(CISErr* err, const char16_t* section, int32_t type, const char16_t* file) {
  CISErr st = kCISOk;
  const char16_t* name = type == kCISPrivate ? file : StoreFile(type);
  win::fs::path p;
  // The type is judged first: StoreFile answers null for an unknown type, which the next test
  // would report as a bad name instead.
  if (type < kCISMain || type > kCISPrivate) {
    st = kCISErrBadArg;
  } else if (!section || !win::IniDocument::ValidSection(section) || !name ||
             (p = type == kCISPrivate ? PrivateStoreFile(name) : win::ProfilePath(name)).empty()) {
    st = kCISErrBadName;
  } else {
    // The members are set only on this branch, so open_ being true means that both section and
    // path were accepted.
    section_ = section;
    path_ = win::FromUtf8(p.string());
    open_ = true;
  }
  if (err) *err = st;
}

CISErr CrossInstanceStore::RetrieveStr(const char16_t* key, char16_t* buffer, uint32_t n) const {
  // The buffer is emptied before any test, so that each failure leaves an empty string rather than
  // old contents.
  if (buffer && n) buffer[0] = 0;
  if (!open_ || !key) return kCISErrBadName;
  auto v = win::ProfileGet(FileOf(path_), section_, key);
  if (!v) return kCISErrNotFound;
  return CopyOut(*v, buffer, n);
}

CISErr CrossInstanceStore::StoreStr(const char16_t* key, const char16_t* text) {
  if (!open_ || !key) return kCISErrBadName;
  // A null text is passed on as empty text, not as a request to delete the key.
  return Map(win::ProfileSet(FileOf(path_), section_, key, Str(text)));
}

CISErr CrossInstanceStore::RetrieveOrStoreStr(const char16_t* key, char16_t* buffer, uint32_t n, const char16_t* def) {
  if (buffer && n) buffer[0] = 0;
  if (!open_ || !key) return kCISErrBadName;
  auto v = win::ProfileGet(FileOf(path_), section_, key);
  // A stored value that does not fit is still a found one: it comes back cut, with kCISErrTooLong,
  // and the default is not written over it.
  if (v) return CopyOut(*v, buffer, n);
  CISErr st = StoreStr(key, def);
  if (st != kCISOk) return st;
  // Reached only after the default was stored; when storing fails the buffer stays empty.
  return CopyOut(Str(def), buffer, n);
}

uint16_t CrossInstanceStore::RetrieveWord(const char16_t* key, CISErr* err) const {
  uint16_t v = 0;
  CISErr st = kCISErrBadName;
  if (open_ && key) {
    auto text = win::ProfileGet(FileOf(path_), section_, key);
    // Tells an absent key from text that is not exactly four hex digits, which RetrieveOrStoreWord
    // relies on.
    st = !text ? kCISErrNotFound : DecodeWord(*text, &v) ? kCISOk : kCISErrBadValue;
    if (st != kCISOk) v = 0;
  }
  if (err) *err = st;
  return v;
}

CISErr CrossInstanceStore::StoreWord(const char16_t* key, uint16_t value) {
  if (!open_ || !key) return kCISErrBadName;
  return Map(win::ProfileSet(FileOf(path_), section_, key, EncodeWord(value)));
}

uint16_t CrossInstanceStore::RetrieveOrStoreWord(const char16_t* key, uint16_t& def) {
  CISErr st;
  uint16_t v = RetrieveWord(key, &st);
  if (st == kCISOk) return v;
  // Only an absent key is written, so malformed text stays in the file. The caller gets def
  // whether or not this write succeeds.
  if (st == kCISErrNotFound) StoreWord(key, def);
  return def;
}

uint32_t CrossInstanceStore::RetrieveDWord(const char16_t* key, CISErr* err) const {
  uint32_t v = 0;
  CISErr st = kCISErrBadName;
  if (open_ && key) {
    auto text = win::ProfileGet(FileOf(path_), section_, key);
    // As in RetrieveWord, but the text must be exactly eight hex digits.
    st = !text ? kCISErrNotFound : DecodeDWord(*text, &v) ? kCISOk : kCISErrBadValue;
    if (st != kCISOk) v = 0;
  }
  if (err) *err = st;
  return v;
}

CISErr CrossInstanceStore::StoreDWord(const char16_t* key, uint32_t value) {
  if (!open_ || !key) return kCISErrBadName;
  return Map(win::ProfileSet(FileOf(path_), section_, key, EncodeDWord(value)));
}

CISErr CrossInstanceStore::DeleteKey(const char16_t* key) {
  if (!open_ || !key) return kCISErrBadName;
  return Map(win::ProfileDeleteKey(FileOf(path_), section_, key));
}

CISErr CrossInstanceStore::DeleteSection(const char16_t* section) {
  if (!open_) return kCISErrBadName;
  // A named section is removed from this store's own file. The store stays open afterwards, even
  // when its own section was the one removed.
  return Map(win::ProfileDeleteSection(FileOf(path_), section ? std::u16string(section) : section_));
}

uint32_t CISGetPrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* def,
                                    char16_t* buffer, uint32_t n, const char16_t* file) {
  if (!buffer || n == 0) return 0;
  buffer[0] = 0;
  win::fs::path p = win::ProfilePath(file && *file ? file : u"WATCHER.INI");
  std::optional<std::u16string> v;
  if (!p.empty() && section && key) v = win::ProfileGet(p, section, key);
  // The default serves for a null section or key and an unusable file name as well as for an
  // absent key.
  std::u16string text = v ? *v : Str(def);
  CopyOut(text, buffer, n);
  // Counted from the buffer, so it leaves out the terminator and reflects any cut: "abcd" with n =
  // 4 answers 3.
  return static_cast<uint32_t>(std::char_traits<char16_t>::length(buffer));
}

uint32_t CISGetProfileString(const char16_t* section, const char16_t* key, const char16_t* def, char16_t* buffer,
                             uint32_t n) {
  return CISGetPrivateProfileString(section, key, def, buffer, n, u"WIN.INI");
}

CISErr CISWriteProfileString(const char16_t* section, const char16_t* key, const char16_t* text) {
  if (!section || !key) return kCISErrBadName;
  return Map(win::ProfileSet(win::ProfilePath(u"WIN.INI"), section, key, Str(text)));
}

CISStrErr CISStringList::Add(const char16_t* text) {
  // Positions and Count() are uint8_t and 0 is no position, so 255 is the highest that can be
  // named.
  if (items_.size() >= 255) return kCISErrFull;
  items_.push_back(Str(text));
  return kCISOk;
}

CISStrErr CISStringList::Replace(uint8_t n, const char16_t* text) {
  if (n == 0 || n > items_.size()) return kCISErrNotFound;
  items_[n - 1] = Str(text);
  return kCISOk;
}

const char16_t* CISStringList::Find(uint8_t n) const {
  if (n == 0 || n > items_.size()) return nullptr;
  // The pointer belongs to the list; a later Add or Replace may invalidate it.
  return items_[n - 1].c_str();
}

CISReg::CISReg(CISRegErr* err, const char16_t* hive, const CISStringList* path) : hive_(Str(hive)) {
  if (path)
    for (uint8_t i = 1; i <= path->Count(); ++i) {
      // Separators go only between components: "Software" and "Fonts" give "Software\Fonts".
      if (!path_.empty()) path_ += u'\\';
      path_ += path->Find(i);
    }
  // A missing key is only reported; the object keeps its path, and each Retrieve looks it up anew.
  if (err) *err = win::Registry::KeyExists(hive_, path_) ? kCISOk : kCISErrNotFound;
}

CISRegErr CISReg::Retrieve(CISStringList* subkeys) const {
  if (!subkeys) return kCISErrBadArg;
  if (!win::Registry::KeyExists(hive_, path_)) return kCISErrNotFound;
  // Names are appended to what the list already holds; when it fills up, those added so far
  // remain.
  for (const auto& k : win::Registry::SubKeys(hive_, path_))
    if (subkeys->Add(k.c_str()) != kCISOk) return kCISErrFull;
  return kCISOk;
}

CISRegErr CISReg::Retrieve(const char16_t* value, char16_t* buffer, uint32_t n) const {
  if (buffer && n) buffer[0] = 0;
  auto v = win::Registry::GetValue(hive_, path_, Str(value));
  if (!v) return kCISErrNotFound;
  // No conversion is made between types: a number is not handed out as text, nor text as a number
  // in the overload below.
  if (v->type != win::RegType::Sz) return kCISErrBadValue;
  return CopyOut(v->text, buffer, n);
}

CISRegErr CISReg::Retrieve(const char16_t* value, uint32_t* number) const {
  if (!number) return kCISErrBadArg;
  *number = 0;
  auto v = win::Registry::GetValue(hive_, path_, Str(value));
  if (!v) return kCISErrNotFound;
  if (v->type != win::RegType::Dword) return kCISErrBadValue;
  *number = v->number;
  return kCISOk;
}
