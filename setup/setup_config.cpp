/*
 * Reads the configuration, turns its two numbered lists into paths on the medium and copies those
 * files into the target folder. ReadSetupConfig has to succeed first, because it sets the
 * configuration path, the division id and the target folder that the other steps take from the
 * shared state. Names from the configuration or the language library pass SafeRelativePath or
 * SafeFileName before they become part of a path. A language-dependent entry may gain a folder in
 * front, which serves to find the source and is dropped again from the target name.
 */
#include "setup/setup_config.h"

#include <system_error>

#include "platform/win/drives.h"
#include "platform/win/ini_file.h"
#include "platform/win/module.h"
#include "platform/win/root.h"
#include "platform/win/setup_copy.h"
#include "platform/win/system_info.h"
#include "platform/win/text.h"
#include "setup/language_window.h"
#include "setup/shell_detect.h"

namespace setup {

namespace {

constexpr char16_t kInformation[] = u"Information";
using GetLngCodeFn = void (*)(char16_t* folder);

std::u16string Cut(std::u16string v, size_t limit) {
  if (v.size() > limit) v.resize(limit);
  return v;
}

// The components of a relative path, split at either separator.
std::vector<std::u16string> Components(std::u16string_view path) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  // The loop runs one step past the end to close the last component. Empty components are kept, so
  // "\A" gives "" and "A"; SafeRelativePath relies on this to refuse leading, trailing and doubled
  // separators.
  for (size_t i = 0; i <= path.size(); ++i)
    if (i == path.size() || path[i] == u'\\' || path[i] == u'/') {
      parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// The folder, as the system names it, made current; false when it cannot be.
bool MakeCurrent(const fs::path& folder) {
  std::error_code ec;
  fs::current_path(folder, ec);
  return !ec;
}

// The language folder the setup-language library names, or empty.
std::u16string LibraryLanguage(win::Module* library) {
  auto get = reinterpret_cast<GetLngCodeFn>(library->Symbol("GetLngCode"));
  if (!get) return {};
  char16_t folder[kMaxPath + 1] = {};
  get(folder);
  folder[kMaxPath] = 0;
  const std::u16string name(folder);
  // An unusable name becomes empty, which InFolder treats as a folder without the entry.
  return SafeFileName(name) ? name : std::u16string();
}

// `folder` + backslash + `entry` when that file is on the medium.
bool InFolder(const SetupState& s, const std::u16string& folder, const std::u16string& entry, std::u16string* out) {
  if (folder.empty()) return false;
  const std::u16string v = folder + u"\\" + entry;
  if (!FileOrCompressedExists(MediumPath(s, v))) return false;
  *out = v;
  return true;
}

std::u16string ChosenFolder(const SetupState& s) {
  // The index is -1 until a language is chosen, and the empty result then makes InFolder fail.
  if (s.chosenLanguage < 0 || static_cast<size_t>(s.chosenLanguage) >= s.languages.size()) return {};
  return s.languages[static_cast<size_t>(s.chosenLanguage)].folder;
}

// Where a language-dependent entry lies: a language folder in front of it,
// or the entry as it is. False when the setup-language library is missing.
bool LanguageEntryPath(SetupState& s, const std::u16string& v, std::u16string* out) {
  *out = v;
  // With QRT set to TRUE neither the library nor a language choice is needed. InFolder's answer
  // can be ignored here and below, because `out` already holds the plain entry and changes only on
  // success.
  if (auto qrt = ConfigValue(s, u"QRT"); qrt && win::EqualsNoCase(*qrt, u"TRUE")) {
    InFolder(s, u"QRT", v, out);
    return true;
  }
  const std::u16string name = s.divId + u"TI2.DLL";
  std::error_code ec;
  if (!fs::is_regular_file(win::ResolveNoCase(s.targetFolder, name), ec)) return false;
  // Without the target as current folder the library is not loaded, and the entry stays as it is.
  if (!MakeCurrent(s.targetFolder)) return true;
  win::Module* library = nullptr;
  if (win::Ok(win::Module::LoadFrom(s.targetFolder, name, &library))) {
    const std::u16string code = LibraryLanguage(library);
    const int detect = ConfigInt(s, u"DetectShell", 0);
    // Once the shell is found, shellDetected keeps later entries from searching and asking again.
    // While it is not found, each further entry searches anew.
    if (detect > 0 && !s.shellDetected && DetectFarEastShell()) {
      s.shellDetected = true;
      ChooseLanguage(s);
    }
    // A detected shell puts the user's choice ahead of the library's folder. Otherwise the
    // library's folder is tried first, and the window is used only when that folder lacks the
    // entry and ShowLangSel is not 0.
    if (detect > 0 && s.shellDetected) {
      InFolder(s, ChosenFolder(s), v, out);
    } else if (!InFolder(s, code, v, out) && ConfigInt(s, u"ShowLangSel", 0) != 0) {
      // The flag lives in the state, so one choice serves all later entries on this path.
      if (!s.languageWindowShown) {
        s.languageWindowShown = true;
        ChooseLanguage(s);
      }
      InFolder(s, ChosenFolder(s), v, out);
    }
    win::Module::Free(library);
  }
  // The current folder goes back to the setup folder, whether or not the library loaded.
  MakeCurrent(s.setupFolder);
  return true;
}

}  // namespace

std::optional<std::u16string> ConfigValue(const SetupState& s, std::u16string_view key, size_t limit) {
  auto v = win::ProfileGet(s.configPath, kInformation, key);
  if (!v) return std::nullopt;
  return Cut(std::move(*v), limit);
}

int ConfigInt(const SetupState& s, std::u16string_view key, int fallback) {
  const auto v = ConfigValue(s, key);
  if (!v) return fallback;
  size_t i = 0;
  bool negative = false;
  if (i < v->size() && ((*v)[i] == u'-' || (*v)[i] == u'+')) negative = (*v)[i++] == u'-';
  long n = 0;
  // Stops at the first character that is no digit, or once n has six digits, which keeps it far
  // from overflow: "1234567" gives 123456 and "-1x" gives -1. A value that is present but has no
  // digits gives 0, not the fallback.
  for (; i < v->size() && (*v)[i] >= u'0' && (*v)[i] <= u'9' && n < 100000; ++i) n = n * 10 + ((*v)[i] - u'0');
  return static_cast<int>(negative ? -n : n);
}

bool SafeRelativePath(std::u16string_view entry) {
  if (entry.empty() || entry.find(u':') != std::u16string_view::npos) return false;
  // A zero character would end the name early wherever it is passed on as a C string.
  if (entry.find(char16_t(0)) != std::u16string_view::npos) return false;
  for (const std::u16string& part : Components(entry))
    if (part.empty() || part == u"." || part == u"..") return false;
  return true;
}

bool SafeFileName(std::u16string_view name) {
  return SafeRelativePath(name) && name.find_first_of(u"\\/") == std::u16string_view::npos;
}

fs::path MediumPath(const SetupState& s, std::u16string_view entry) {
  if (!SafeRelativePath(entry)) return {};
  fs::path p = s.setupFolder;
  // Each component is looked up inside the folder found so far, so folder names may differ in case
  // as well as the file name.
  for (const std::u16string& part : Components(entry)) p = win::ResolveNoCase(p, part);
  return p;
}

bool FileOrCompressedExists(const fs::path& file) {
  if (file.empty()) return false;
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) return true;
  // The compressed name is looked up without regard to case too, as the medium may spell it
  // differently.
  const fs::path packed = win::CompressedName(file);
  return !packed.empty() && fs::is_regular_file(win::ResolveNoCase(packed.parent_path(),
                                                                    win::FromUtf8(packed.filename().string())), ec);
}

bool ReadSetupConfig(SetupState& s) {
  // Set before anything else, because ConfigValue reads from this path. It stays set when the
  // function fails, so a caller can still name the file.
  s.configPath = s.setupFolder / win::ToUtf8(kConfigFile);
  auto div = ConfigValue(s, u"DIVID", kMaxDivId);
  auto install = ConfigValue(s, u"InstallName", kMaxInstallName);
  auto ini = ConfigValue(s, u"INIFILE", kMaxIniFile);
  auto product = ConfigValue(s, u"PRODUCT", kMaxProduct);
  if (!div || !install || !ini || !product || div->empty() || install->empty() || ini->empty() || product->empty())
    return false;
  // The division id names a folder and the engine a file of it.
  if (!SafeFileName(*div) || !SafeFileName(*install)) return false;
  s.divId = *div, s.installName = *install, s.iniFile = *ini, s.product = *product;
  const std::u16string system = win::GetSystemDirectoryW();
  // The part before the first backslash is the drive: "C:\WINNT\SYSTEM32" with the id "CVK4" gives
  // "C:\CVK4\".
  s.target = system.substr(0, system.find(u'\\')) + u"\\" + s.divId + u"\\";
  s.targetFolder = win::DrivePath(win::ToUtf8(s.target));
  return !s.targetFolder.empty();
}

bool CollectFileList(SetupState& s, std::u16string_view section, std::vector<std::u16string>* list) {
  list->clear();
  const bool language = section == kLanguageSection;
  for (size_t i = 0; i < kMaxListEntries; ++i) {
    auto v = win::ProfileGet(s.configPath, section, win::Widen(std::to_string(i)));
    // The first missing number ends the list: with keys 0, 1 and 3, entry 3 is not read.
    if (!v) break;
    const std::u16string entry = Cut(std::move(*v), kMaxPath);
    if (!SafeRelativePath(entry)) return false;
    std::u16string path = entry;
    if (language && !LanguageEntryPath(s, entry, &path)) return false;
    list->push_back(path);
  }
  return true;
}

bool CopyFileList(const SetupState& s, const std::vector<std::u16string>& list) {
  std::error_code ec;
  fs::create_directories(s.targetFolder, ec);
  // The error of create_directories is not looked at; what counts is that the folder is there
  // afterwards.
  if (!fs::is_directory(s.targetFolder, ec)) return false;
  for (const std::u16string& entry : list) {
    const size_t cut = entry.find_first_of(u"\\/");
    // "FRA\LANG.TXT" is copied as "LANG.TXT", while "README.TXT" keeps its whole name. Only the
    // first component goes: "A\B\C.TXT" becomes "B\C.TXT".
    const std::u16string name = cut == std::u16string::npos ? entry : entry.substr(cut + 1);
    const fs::path source = MediumPath(s, entry);
    if (source.empty() || !SafeRelativePath(name)) return false;
    fs::path target = s.targetFolder;
    for (const std::u16string& part : Components(name)) target /= win::ToUtf8(part);
    // The first failure ends the copying; files copied before it stay in the target folder.
    if (!win::Ok(win::SetupDecompressOrCopyFile(source, target))) return false;
  }
  return true;
}

}  // namespace setup
