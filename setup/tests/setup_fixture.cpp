/*
 * Prepares an installation medium in a temporary folder, runs setup on it and collects what the
 * started engine recorded. StandardMedium writes the configuration through Config and adds the
 * files it lists; Run then hands the folder to setup, and EngineRun reads the record. EngineRun
 * also sets a flag that tells TearDown whether it still has to wait for the engine.
 */
#include "setup/tests/setup_fixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/ui/test_input.h"
#include "platform/win/drives.h"
#include "platform/win/file_util.h"
#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "setup/embedded_resources.h"
#include "setup/setup_run.h"

namespace setup_test {

void SetupTest::SetUp() {
  RootTest::SetUp();
  ui::test::ClearScript();
  ASSERT_TRUE(win::Ok(win::SetProgramResources(setup::EmbeddedResources())));
  // The process id and the test's name keep tests that run at the same time in separate folders.
  temp_ = fs::temp_directory_path() / ("setup-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  medium_ = temp_ / "install medium";
  fs::create_directories(medium_);
}

void SetupTest::TearDown() {
  // An engine that setup started runs on its own: a test that did not look
  // for it waits for its record, so that the engine is not still starting,
  // unseen, when the root goes (it would make the root's folders again).
  if (!engine_looked_ && fs::exists(Target() / "ENGINE.EXE")) EngineRun(true);
  ui::test::ClearScript();
  std::error_code ec;
  // The working folder moves out of the tree before the tree is removed. The error code keeps a
  // failure in either call from throwing, so the base class still gets its turn.
  fs::current_path(fs::temp_directory_path(), ec);
  fs::remove_all(temp_, ec);
  RootTest::TearDown();
}

void SetupTest::MediumFile(const std::string& relative, const std::string& text) {
  const fs::path p = medium_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Each call replaces the whole cvkins.cfg, so a test may call it after StandardMedium to change
// the lists and keep the files.
void SetupTest::Config(const std::map<std::string, std::string>& information, const std::vector<std::string>& common,
                       const std::vector<std::string>& language) {
  std::ostringstream cfg;
  cfg << "[Information]\n";
  for (const auto& [k, v] : information) cfg << k << "=" << v << "\n";
  cfg << "[CopyFilesSection]\n";
  // The keys are the positions in the list, from "0" up.
  for (size_t i = 0; i < common.size(); ++i) cfg << i << "=" << common[i] << "\n";
  cfg << "[LangDependentFilesSection]\n";
  for (size_t i = 0; i < language.size(); ++i) cfg << i << "=" << language[i] << "\n";
  MediumFile("cvkins.cfg", cfg.str());
}

void SetupTest::StandardMedium(std::map<std::string, std::string> information, std::vector<std::string> language) {
  const std::map<std::string, std::string> base = {
      {"DIVID", "CVK4"}, {"InstallName", "ENGINE.EXE"}, {"INIFILE", "CVK4.INI"}, {"PRODUCT", "CV Brevant"}};
  // emplace leaves a key that is already there, so the caller's values win over the usual ones.
  for (const auto& [k, v] : base) information.emplace(k, v);
  Config(information, {"ENGINE.EXE", "CVK4TI2.DLL", "README.TXT"}, language);
  // copy_file throws when the destination exists, so a second call needs an emptied medium.
  fs::copy_file(testing_support::TestBinDir() / "install_engine_standin", medium_ / "ENGINE.EXE");
  fs::copy_file(testing_support::TestBinDir() / "libsetuplang_standin.so", medium_ / "CVK4TI2.DLL");
  MediumFile("README.TXT", "read me");
  MediumFile("LANG.TXT", "english");
  MediumFile("FRA/LANG.TXT", "francais");
  MediumFile("QRT/LANG.TXT", "edition");
}

void SetupTest::LanguageIni() {
  MediumFile("LANGS.INI",
             "[Setup]\nLanguageSection=Languages\n[Languages]\nEnglish=ENU,English, ,\n"
             "French=FRA,French,Francais,\nGerman=DEU,German,Deutsch,\n");
}

fs::path SetupTest::Target() const { return win::DrivePath("C:\\CVK4\\"); }

std::string SetupTest::Read(const fs::path& p) {
  auto text = win::ReadFile(p);
  return text ? *text : "(missing)";
}

// Waits at most 500 times 10 ms, about five seconds, for the record. With expect_run false it
// looks once without waiting, and even that look counts for TearDown.
std::vector<std::string> SetupTest::EngineRun(bool expect_run) {
  engine_looked_ = true;
  const fs::path record = win::RootFolder("installer") / "engine-run";
  // The engine runs on its own; give it a few seconds to write its record.
  for (int i = 0; expect_run && i < 500 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> lines;
  std::istringstream in(Read(record));
  if (!fs::exists(record)) return lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int SetupTest::Run() { return setup::RunSetup(medium_); }

}  // namespace setup_test
