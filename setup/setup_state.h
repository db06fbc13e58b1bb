#pragma once
// The setup launcher's state: one record for the program's life.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/types.h"

namespace setup {

namespace fs = std::filesystem;

inline constexpr size_t kMaxPath = 260;       // paths and list values, in characters
inline constexpr size_t kMaxListEntries = 50;  // file lists and languages
inline constexpr size_t kMaxDivId = 6;
inline constexpr size_t kMaxInstallName = 19;
inline constexpr size_t kMaxIniFile = 19;
inline constexpr size_t kMaxProduct = 29;
inline constexpr size_t kMaxLanguageIniFile = 19;

struct LanguageEntry {
  std::u16string key;
  std::u16string folder;  // empty when the folder lacks the first language-dependent file
  std::u16string first, second;
};

struct SetupState {
  fs::path setupFolder;   // the program's folder, with its trailing separator
  std::u16string target;  // the target folder as the system names it ("C:\CVK4\")
  fs::path targetFolder;  // ... and as a folder of this machine
  std::u16string divId, installName, iniFile, product;
  fs::path configPath;  // setup folder + "cvkins.cfg"

  uint32_t languageCode = 0;
  size_t messageRow = 0;

  ui::HWND preparing = nullptr;
  ui::HWND languageWindow = nullptr;
  ui::HFONT languageFont = nullptr;
  ui::HFONT boldFont = nullptr, bodyFont = nullptr;

  std::vector<std::u16string> commonFiles, languageFiles;
  std::vector<LanguageEntry> languages;
  int chosenLanguage = -1;
  bool shellDetected = false;
  bool languageWindowShown = false;
};

}  // namespace setup
