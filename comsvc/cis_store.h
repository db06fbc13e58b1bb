#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "comsvc/cs_types.h"

// One section of a settings store, backed by an INI file under the
// runtime root: store type 0 "WATCHER.INI", 1 "DEVSTORE.INI", 2 "WIN.INI",
// 3 the file the caller names: a bare file name of the windows folder, or
// a file of the printer-driver directory named by its path
// ("<driver directory>/APPRULES.CFG"). Numbers are kept in the store's own form: a
// 16-bit value as four hex digits, low byte first (1 is "0100"), a 32-bit
// value as eight, low byte first (1 is "01000000").
class COMSVC_API CrossInstanceStore {
 public:
  // err: 0; -2 for a section name the file cannot hold or a file of
  // neither folder; -4 for an unknown store type.
  CrossInstanceStore(CISErr* err, const char16_t* section, int32_t type, const char16_t* file = nullptr);

  // n counts characters with the terminator. -1 absent (buffer empty), -4
  // cut to fit.
  CISErr RetrieveStr(const char16_t* key, char16_t* buffer, uint32_t n) const;
  CISErr StoreStr(const char16_t* key, const char16_t* text);
  // When the key is absent the default is stored and handed back.
  CISErr RetrieveOrStoreStr(const char16_t* key, char16_t* buffer, uint32_t n, const char16_t* def);

  // 0 when absent or not in the store's form (err says which).
  uint16_t RetrieveWord(const char16_t* key, CISErr* err = nullptr) const;
  CISErr StoreWord(const char16_t* key, uint16_t value);
  // The stored value; when absent the default is stored and returned. A
  // value not in the store's form answers the default and is left alone.
  uint16_t RetrieveOrStoreWord(const char16_t* key, uint16_t& def);

  uint32_t RetrieveDWord(const char16_t* key, CISErr* err = nullptr) const;
  CISErr StoreDWord(const char16_t* key, uint32_t value);

  CISErr DeleteKey(const char16_t* key);
  // Removes a whole section: the named one, or this store's own for null.
  CISErr DeleteSection(const char16_t* section = nullptr);

  const std::u16string& Section() const { return section_; }
  const std::u16string& FilePath() const { return path_; }

  // The number forms, for readers that parse the files themselves.
  static std::u16string EncodeWord(uint16_t v);
  static std::u16string EncodeDWord(uint32_t v);
  static bool DecodeWord(const std::u16string& text, uint16_t* v);
  static bool DecodeDWord(const std::u16string& text, uint32_t* v);

 private:
  bool open_ = false;
  std::u16string section_;
  std::u16string path_;  // UTF-16 form of the file's path
};

// WIN.INI text, and any profile file's text (an empty or null file name
// means the main settings file). Answer the characters copied.
COMSVC_API uint32_t CISGetProfileString(const char16_t* section, const char16_t* key, const char16_t* def,
                                        char16_t* buffer, uint32_t n);
COMSVC_API uint32_t CISGetPrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* def,
                                               char16_t* buffer, uint32_t n, const char16_t* file);
COMSVC_API CISErr CISWriteProfileString(const char16_t* section, const char16_t* key, const char16_t* text);

// An ordered list of texts, 1-based, at most 255 of them.
class COMSVC_API CISStringList {
 public:
  CISStrErr Add(const char16_t* text);
  CISStrErr Replace(uint8_t n, const char16_t* text);
  const char16_t* Find(uint8_t n) const;  // null outside 1..Count
  uint8_t Count() const { return static_cast<uint8_t>(items_.size()); }

 private:
  std::vector<std::u16string> items_;
};

// A registry key, named by its hive and the key path's components.
class COMSVC_API CISReg {
 public:
  // err -1 when the key does not exist.
  CISReg(CISRegErr* err, const char16_t* hive, const CISStringList* path);
  // The names of the key's sub-keys.
  CISRegErr Retrieve(CISStringList* subkeys) const;
  CISRegErr Retrieve(const char16_t* value, char16_t* buffer, uint32_t n) const;
  CISRegErr Retrieve(const char16_t* value, uint32_t* number) const;

 private:
  std::u16string hive_, path_;
};
