#include "platform/testing/root_fixture.h"

#include <cstdlib>
#include <system_error>

namespace testing_support {

fs::path BuildDriversDir() { return BREVANT_BUILD_DRIVERS_DIR; }
fs::path TestBinDir() { return BREVANT_TEST_BIN_DIR; }

TempRoot::TempRoot() {
  if (const char* old = std::getenv("BREVANT_ROOT")) {
    saved_ = old;
    had_saved_ = true;
  }
  std::string tmpl = (fs::temp_directory_path() / "brevant-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
  ::setenv("BREVANT_ROOT", path_.c_str(), 1);
  std::error_code ec;
  for (const char* sub : {"windows", "drivers", "registry", "spool", "run"}) fs::create_directories(path_ / sub, ec);
  // Link, not copy: a test root costs nothing however large the build is.
  for (const auto& e : fs::directory_iterator(BuildDriversDir(), ec))
    fs::create_symlink(e.path(), path_ / "drivers" / e.path().filename(), ec);
}

TempRoot::~TempRoot() {
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (had_saved_)
    ::setenv("BREVANT_ROOT", saved_.c_str(), 1);
  else
    ::unsetenv("BREVANT_ROOT");
}

}  // namespace testing_support
