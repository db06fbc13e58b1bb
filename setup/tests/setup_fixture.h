#pragma once
// An installation medium in a folder whose path holds blanks, a root with
// the stand-ins of the install engine and the setup-language library, and
// what the run left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/root_fixture.h"

namespace setup_test {

namespace fs = std::filesystem;

class SetupTest : public testing_support::RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The medium's folder ("<temp>/install medium/").
  const fs::path& medium() const { return medium_; }
  // Writes a file of the medium (a relative path with '/').
  void MediumFile(const std::string& relative, const std::string& text);
  // "cvkins.cfg": Information, CopyFilesSection and LangDependentFilesSection.
  void Config(const std::map<std::string, std::string>& information, const std::vector<std::string>& common,
              const std::vector<std::string>& language);
  // The usual medium: DIVID CVK4, the engine ENGINE.EXE, the setup-language
  // library CVK4TI2.DLL and README.TXT among the common files, and the
  // language-dependent LANG.TXT, in English (the setup folder) and French.
  void StandardMedium(std::map<std::string, std::string> information = {},
                      std::vector<std::string> language = {"LANG.TXT"});
  // A language INI "LANGS.INI" listing ENU, FRA and DEU (no files).
  void LanguageIni();
  // The target folder C:\CVK4\.
  fs::path Target() const;
  // The file's text, or "(missing)".
  static std::string Read(const fs::path& p);
  // The engine's record: working folder, then argv; empty when it did not run.
  std::vector<std::string> EngineRun(bool expect_run = true);

  int Run();

 private:
  fs::path temp_, medium_;
  bool engine_looked_ = false;  // the test looked for the engine's record
};

}  // namespace setup_test
