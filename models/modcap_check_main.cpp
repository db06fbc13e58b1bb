// modcap_check: fails when a capability file offers a media, quality or
// print mode that the halftoning library cannot print.
//
//   modcap_check [--drivers DIR] FILE.CVC...
//
// The halftoning library is loaded by name from the printer-driver
// directory of the runtime root, or from DIR through a runtime root of the
// check's own. Exit status 0 when every offered combination halftones, 1
// when one does not (each is listed), 2 for a file that cannot be read or a
// wrong command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/ht_module.h"
#include "models/modcap_check.h"

namespace fs = std::filesystem;

namespace {

int Usage(FILE* to, int status) {
  std::fprintf(to,
               "usage: modcap_check [--drivers DIR] FILE.CVC...\n"
               "Checks that every media, quality and print mode a capability file offers\n"
               "halftones with the halftoning library of the printer-driver directory DIR\n"
               "(default: that of the runtime root).\n"
               "Exit status 0 when every offered combination halftones, 1 when one does not (each is\n"
               "named), 2 when a file or the library cannot be read or the command line is not understood.\n");
  return status;
}

// A runtime root of the check's own whose printer-driver directory is
// `drivers`; removed again with the object.
class OwnRoot {
 public:
  bool Make(const fs::path& drivers, std::string* error) {
    std::error_code ec;
    const fs::path target = fs::absolute(drivers, ec);
    if (ec || !fs::is_directory(target, ec)) {
      *error = drivers.string() + ": not a directory";
      return false;
    }
    std::string pattern = (fs::temp_directory_path(ec) / "modcap_check.XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
      *error = "cannot make a runtime root";
      return false;
    }
    root_ = pattern;
    fs::create_directory_symlink(target, root_ / "drivers", ec);
    if (ec || ::setenv("BREVANT_ROOT", root_.c_str(), 1) != 0) {
      *error = "cannot make a runtime root in " + root_.string();
      return false;
    }
    return true;
  }
  ~OwnRoot() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);  // the link, not what it points at
  }

 private:
  fs::path root_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string drivers;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return Usage(stdout, 0);
    if (a == "--drivers") {
      if (i + 1 >= argc) return Usage(stderr, 2);
      drivers = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "modcap_check: unknown option %s\n", a.c_str());
      return Usage(stderr, 2);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return Usage(stderr, 2);

  OwnRoot root;
  std::string error;
  if (!drivers.empty() && !root.Make(drivers, &error)) {
    std::fprintf(stderr, "modcap_check: %s\n", error.c_str());
    return 2;
  }
  int status = 0;
  {
    HTModule ht;
    if (ht.state() != HTModule::kReady || ht.StartJob(nullptr) < 0) {
      std::fprintf(stderr, "modcap_check: the halftoning library DOTSCRN cannot be loaded from the driver directory\n");
      return 2;
    }
    for (const std::string& file : files) {
      std::vector<modcap::Refusal> refusals;
      if (!modcap::CheckFile(file, ht, &refusals, &error)) {
        std::fprintf(stderr, "modcap_check: %s: %s\n", file.c_str(), error.c_str());
        status = 2;
        continue;
      }
      for (const modcap::Refusal& r : refusals)
        std::fprintf(stderr, "modcap_check: %s: %s\n", file.c_str(), modcap::Describe(r).c_str());
      if (!refusals.empty() && status == 0) status = 1;
    }
    ht.EndJob(nullptr);
  }
  return status;
}
