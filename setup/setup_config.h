#pragma once
// The configuration file "cvkins.cfg" and the two file lists it names:
// which files are collected, where each one is found on the medium, and
// how they are copied into the target folder.
#include <optional>
#include <string>
#include <string_view>

#include "setup/setup_state.h"

namespace setup {

inline constexpr char16_t kConfigFile[] = u"cvkins.cfg";
inline constexpr char16_t kCommonSection[] = u"CopyFilesSection";
inline constexpr char16_t kLanguageSection[] = u"LangDependentFilesSection";

// A value of "cvkins.cfg" section "Information", cut to `limit`
// characters; nullopt when absent.
std::optional<std::u16string> ConfigValue(const SetupState& s, std::u16string_view key, size_t limit = kMaxPath);
// An integer of "Information" (its leading digits), `fallback` when absent.
int ConfigInt(const SetupState& s, std::u16string_view key, int fallback);

// Reads "DIVID", "InstallName", "INIFILE" and "PRODUCT" and sets the
// target folder (the system drive, a backslash, the division id and a
// backslash); false when one is missing, empty or names more than one file.
bool ReadSetupConfig(SetupState& s);

// A relative path of the medium ("FRA\README.TXT"): no drive, no leading
// separator and no "." or ".." component.
bool SafeRelativePath(std::u16string_view entry);
// A single file name: a safe relative path without any separator.
bool SafeFileName(std::u16string_view name);

// The file of the medium that a relative path names, found without regard
// to case; empty for an unsafe path.
fs::path MediumPath(const SetupState& s, std::u16string_view entry);
// The file, or its compressed form, is there.
bool FileOrCompressedExists(const fs::path& file);

// Collects the values of `section` ("0", "1", ...; at most 50, each cut to
// 260 characters). Language-dependent entries get the language folder in
// front that holds them. False when a step fails (an unsafe entry, or no
// setup-language library for the language-dependent files).
bool CollectFileList(SetupState& s, std::u16string_view section, std::vector<std::u16string>* list);

// Makes the target folder and copies every entry of the list into it, each
// under its part after the first backslash; false when any entry fails.
bool CopyFileList(const SetupState& s, const std::vector<std::u16string>& list);

}  // namespace setup
