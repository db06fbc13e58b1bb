#include "platform/win/root.h"

#include <cstdlib>
#include <system_error>

#include "platform/win/text.h"

namespace win {

namespace {

fs::path Ensure(fs::path p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  return p;
}

}  // namespace

fs::path RuntimeRoot() {
  if (const char* r = std::getenv("BREVANT_ROOT"); r && *r) return fs::path(r);
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "brevant";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "brevant";
}

fs::path WindowsDir() { return Ensure(RuntimeRoot() / "windows"); }
fs::path DriversDir() { return Ensure(RuntimeRoot() / "drivers"); }
fs::path RegistryDir() { return Ensure(RuntimeRoot() / "registry"); }
fs::path SpoolDir() { return Ensure(RuntimeRoot() / "spool"); }
fs::path RunDir() { return Ensure(RuntimeRoot() / "run"); }

fs::path NamedObjectPath(std::string_view kind, std::u16string_view name) {
  static const char* hex = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : ToUtf8(name)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += hex[c >> 4];
      escaped += hex[c & 15];
    }
  }
  if (escaped.empty() || escaped == "." || escaped == "..") escaped = "%" + escaped;
  return Ensure(RunDir() / std::string(kind)) / escaped;
}

fs::path ResolveNoCase(const fs::path& dir, std::u16string_view name) {
  if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string_view::npos ||
      name.find(u'\\') != std::u16string_view::npos || name.find(u'\0') != std::u16string_view::npos)
    return {};
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (EqualsNoCase(FromUtf8(e.path().filename().string()), name)) return e.path();
  }
  return dir / ToUtf8(name);
}

}  // namespace win
