#include "platform/win/driver_folder.h"

#include <system_error>

namespace win {

namespace fs = std::filesystem;

namespace {

bool HoldsDriver(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "libdrvshim.so", ec);
}

}  // namespace

fs::path BuildDriverFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path own = self.parent_path();
  if (HoldsDriver(own)) return own;
  const fs::path beside = own.parent_path() / "drivers";
  return HoldsDriver(beside) ? beside : fs::path();
}

bool LinkDriverFolder(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    *error = "cannot make " + to.string() + ": " + ec.message();
    return false;
  }
  for (const auto& e : fs::directory_iterator(from, ec)) {
    const fs::path link = to / e.path().filename();
    std::error_code each;
    if (fs::exists(fs::symlink_status(link, each))) continue;
    const fs::path target = fs::is_symlink(e.symlink_status(each)) ? fs::read_symlink(e.path(), each) : fs::path();
    each.clear();
    fs::create_symlink(!target.empty() && target.is_relative() ? target : e.path(), link, each);
    if (each) {
      *error = "cannot link " + link.string() + " to " + e.path().string() + ": " + each.message();
      return false;
    }
  }
  if (ec) {
    *error = "cannot read " + from.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace win
