// The document the job-run tests play: two draft sheets, as the spooler
// keeps a job file (document.km) and as the printer reads it
// (document-stream.prn). ctest makes it once for all of them (the fixture
// demo_kept_document, which names its folder in BREVANT_KEPT_DOCUMENT); a
// test program run on its own makes its own in a root of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"

namespace fault_runs {

class KeptDocument {
 public:
  static constexpr int kSheets = 2;

  // Made, or found, at the first call; "" when it is there, else why not.
  static const std::string& Problem() { return Get().problem_; }
  static std::filesystem::path File() { return Get().folder_ / "document.km"; }
  static std::filesystem::path Stream() { return Get().folder_ / "document-stream.prn"; }
 private:
  friend class KeptDocumentRelease;
  static KeptDocument& Get() {
    static KeptDocument document;
    return document;
  }

  KeptDocument() {
    if (const char* given = std::getenv("BREVANT_KEPT_DOCUMENT"); given != nullptr && *given != '\0') {
      folder_ = given;
      if (!std::filesystem::exists(folder_ / "document.km") || !std::filesystem::exists(folder_ / "document-stream.prn"))
        problem_ = "the kept document is not in " + folder_.string() + " (BREVANT_KEPT_DOCUMENT)";
      return;
    }
    root_ = std::make_unique<testing_support::TempRoot>();
    folder_ = root_->path() / "doc";
    const testing_support::ProgramRun made = testing_support::RunProgram(
        testing_support::BuildDriversDir() / "demo",
        {folder_.string(), "--document", "--copies", std::to_string(kSheets), "--mode", "draft"}, 2048, 300000);
    if (made.exit_code != 0) problem_ = "demo ended with " + std::to_string(made.exit_code) + ": " + made.err;
  }

  std::unique_ptr<testing_support::TempRoot> root_;
  std::filesystem::path folder_;
  std::string problem_;
};

// The root a document was made in goes with the program's last test, while
// a process it left behind can still fail that test.
class KeptDocumentRelease : public testing::Environment {
 public:
  void TearDown() override { KeptDocument::Get().root_.reset(); }
};
inline testing::Environment* const kKeptDocumentRelease = testing::AddGlobalTestEnvironment(new KeptDocumentRelease);

}  // namespace fault_runs
