#include "platform/win/root.h"
#include "platform/win/root_mark.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "platform/win/file_util.h"
#include "platform/win/root_path.h"
#include "platform/win/text.h"
#include "platform/win/write_problem.h"

namespace win {

namespace {

// An environment variable as a text; empty when unset.
std::string Variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

fs::path Home() {
  if (const std::string h = Variable("HOME"); !h.empty()) return fs::path(h);
  // Without HOME the account's own home, never a folder that another user
  // could have made first.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return {};
}

// FNV-1a over 128 bits: a digest that keeps long names apart.
std::string Digest(std::string_view s) {
  using u128 = unsigned __int128;
  u128 h = (u128(0x6c62272e07bb0142ull) << 64) | 0x62b821756295c58dull;
  const u128 prime = (u128(1) << 88) | 0x13B;
  for (unsigned char c : s) {
    h ^= c;
    h *= prime;
  }
  static const char* hex = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 31; i >= 0; --i, h >>= 4) out[size_t(i)] = hex[unsigned(h & 15)];
  return out;
}

// The root's folders this process made and checked, with the identity
// they had then. A folder that is still that directory is not walked and
// checked again: one lstat in place of a stat, a mkdir try and a geteuid
// for each of its parents. A folder removed or made anew is walked again.
struct CheckedFolder {
  dev_t dev;
  ino_t ino;
};
std::mutex g_checked_lock;
std::map<std::string, CheckedFolder>& CheckedFolders() {
  static auto* folders = new std::map<std::string, CheckedFolder>();
  return *folders;
}

// A root named by a relative path names a folder of the working folder the
// program started in, and programs change their folder (the status monitor
// to the driver directory) or start others in another one. So a relative
// BREVANT_ROOT is made absolute once, as this library loads, in the
// process's environment, which every process it starts inherits.
bool AnchorRelativeRoot() {
  const char* r = std::getenv("BREVANT_ROOT");
  if (!r || !*r || r[0] == '/') return false;
  std::error_code ec;
  const fs::path absolute = fs::absolute(r, ec);
  return !ec && ::setenv("BREVANT_ROOT", absolute.c_str(), 1) == 0;
}
[[maybe_unused]] const bool g_root_anchored = AnchorRelativeRoot();

}  // namespace

fs::path RuntimeRoot() {
  if (const std::string r = Variable("BREVANT_ROOT"); !r.empty()) return fs::path(r);
  // A relative data home is no home at all (as the base-directory rules
  // say): it would name another folder after a change of folder.
  if (const std::string x = Variable("XDG_DATA_HOME"); !x.empty() && x[0] == '/') return fs::path(x) / "brevant";
  fs::path home = Home();
  return home.empty() ? fs::path() : home / ".local" / "share" / "brevant";
}

uint64_t RuntimeRootId() {
  const fs::path root = RuntimeRoot();
  struct stat st{};
  if (root.empty() || ::stat(root.c_str(), &st) != 0) return 0;
  return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
}

namespace {

constexpr char kMarkFile[] = "root-mark";

std::string ReadMark(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string mark;
  std::getline(in, mark);
  return mark.size() == 32 ? mark : std::string();
}

}  // namespace

std::string RuntimeRootMark() {
  if (RuntimeRootId() == 0) return {};
  const fs::path run = RunDir();
  const fs::path file = run / kMarkFile;
  if (std::string mark = ReadMark(file); !mark.empty()) return mark;
  // Written whole under a name of its own, then linked into place: a reader
  // never sees half a mark, and of two first starts one mark wins.
  std::random_device random;
  static const char* hex = "0123456789abcdef";
  std::string mark(32, '0');
  for (char& c : mark) c = hex[random() & 15];
  const fs::path draft = run / (std::string(kMarkFile) + "." + std::to_string(::getpid()));
  {
    // Private like every file of the root: the mark tells a process its root.
    ::unlink(draft.c_str());
    const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    const std::string line = mark + '\n';
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (::close(fd) != 0 || !written) {
      ::unlink(draft.c_str());
      return {};
    }
  }
  const bool linked = ::link(draft.c_str(), file.c_str()) == 0;
  ::unlink(draft.c_str());
  return linked ? mark : ReadMark(file);
}

bool RuntimeRootHolds(std::string_view mark) {
  const fs::path root = RuntimeRoot();
  const fs::path file = root / "run" / kMarkFile;
  if (mark.empty() || root.empty() || ReadMark(file) != mark) return false;
  // Asked at the ticks of processes that live as long as their root: the
  // mark is touched when old, so that a cleaner of old files in /tmp never
  // takes it from under them.
  struct stat st {};
  const time_t old = std::time(nullptr) - 60 * 60;
  if (::lstat(file.c_str(), &st) == 0 && (st.st_mtime < old || st.st_atime < old))
    ::utimensat(AT_FDCWD, file.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
  return true;
}

Status EnsureRuntimeRoot(std::string* why) {
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return Status::Refused;
  };
  const fs::path root = RuntimeRoot();
  if (root.empty()) return refuse("no home folder is known");
  // Only a root named relative after the start (or whose start folder was
  // gone) is still relative here.
  if (root.is_relative()) return refuse("is a relative path: name the root by its absolute path");
  fs::path to_make;
  if (std::string problem = RootPathProblem(root, &to_make); !problem.empty()) return refuse(problem);
  if (to_make.empty()) return Status::Ok;
  // Made for this user alone whatever the umask, and so are the folders
  // above it that were missing (as a data home's are).
  if (!Ok(MakePrivateDirs(to_make))) {
    std::error_code ec;
    if (!fs::is_directory(to_make, ec)) {
      const std::string place = WriteProblem(to_make);
      return refuse("cannot be made: " + (place.empty() ? to_make.string() : place));
    }
  }
  // Looked at again as made: another account may have been quicker.
  if (std::string problem = RootPathProblem(root, &to_make); !problem.empty()) return refuse(problem);
  if (!to_make.empty()) return refuse("cannot be made: " + to_make.string() + " is missing after it was made");
  return Status::Ok;
}

bool RequireSafeRoot(std::string_view program) {
  std::string why;
  if (Ok(EnsureRuntimeRoot(&why))) return true;
  std::fprintf(stderr, "%.*s: runtime root \"%s\" refused: %s\n", int(program.size()), program.data(),
               RuntimeRoot().c_str(), why.c_str());
  return false;
}

fs::path RootFolder(const fs::path& relative) {
  const fs::path root = RuntimeRoot();
  struct stat st {};
  {
    std::lock_guard<std::mutex> lock(g_checked_lock);
    const auto it = CheckedFolders().find((root / relative).native());
    if (it != CheckedFolders().end() && ::lstat(it->first.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_dev == it->second.dev && st.st_ino == it->second.ino)
      return it->first;
  }
  if (!Ok(EnsureRuntimeRoot()) || !Ok(MakePrivateDirs(root / relative))) return root / relative;
  fs::path p = root;
  bool safe = true;
  for (const fs::path& part : relative) {
    p /= part;
    const bool there = ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (there && (st.st_mode & 077)) ::chmod(p.c_str(), 0700);
    safe = safe && there;
  }
  if (safe && !relative.empty()) {
    std::lock_guard<std::mutex> lock(g_checked_lock);
    CheckedFolders()[p.native()] = CheckedFolder{st.st_dev, st.st_ino};
  }
  return p;
}

fs::path WindowsDir() { return RootFolder("windows"); }
fs::path DriversDir() { return RootFolder("drivers"); }
fs::path RegistryDir() { return RootFolder("registry"); }
fs::path SpoolDir() { return RootFolder("spool"); }
fs::path RunDir() { return RootFolder("run"); }
fs::path TempDir() { return RootFolder("tmp"); }

fs::path RunFolder(std::string_view kind) { return RootFolder(fs::path("run") / std::string(kind)); }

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
  if (escaped.size() > kMaxObjectName) {
    // '~' is escaped in every name that is not cut, so a cut name never
    // meets an uncut one.
    size_t keep = kMaxObjectName - 33;
    if (escaped[keep - 1] == '%') keep -= 1;
    else if (escaped[keep - 2] == '%') keep -= 2;
    escaped = escaped.substr(0, keep) + "~" + Digest(escaped);
  }
  return RunFolder(kind) / escaped;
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
