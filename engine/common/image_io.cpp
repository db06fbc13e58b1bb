#include "engine/common/image_io.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

bool ImageTempFile::Create() {
  Remove();
  dir_ = win::MakePrivateTempDir("ipp.").string();
  if (dir_.empty()) return false;
  // The directory is new and ours: the first name is free, but count up as
  // a creator in a shared folder would, and give up after the last one.
  for (int n = 0; n <= 9999; ++n) {
    char name[24];
    std::snprintf(name, sizeof name, "~IPP%04d.tmp", n);
    std::string path = dir_ + "/" + name;
    bool exists = false;
    if (file_.CreateExclusive(path, &exists)) {
      path_ = path;
      return true;
    }
    if (!exists) break;
  }
  Remove();
  return false;
}

void ImageTempFile::Remove() {
  file_.Close();
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove(path_, ec);
  if (!dir_.empty()) std::filesystem::remove(dir_, ec);
  path_.clear();
  dir_.clear();
}
