#include "platform/win/root_path.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/shell_word.h"

namespace win {

namespace fs = std::filesystem;

namespace {

// Links followed on one path at most, as the kernel allows.
constexpr int kMaxLinks = 40;

bool Trusted(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// Whether every account in the group is this user or root, and there is at
// least one: its members by name, and the accounts whose own group it is.
// Kept for the process: accounts and groups seldom change, and listing the
// accounts may be slow.
bool GroupIsOwn(gid_t gid) {
  static std::mutex lock;
  static auto* known = new std::map<gid_t, bool>();
  std::lock_guard<std::mutex> hold(lock);
  if (const auto it = known->find(gid); it != known->end()) return it->second;
  std::vector<char> buf(65536);
  group gr{};
  group* found = nullptr;
  bool own = false;
  if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found) {
    own = true;
    int members = 0;
    for (char** m = found->gr_mem; own && m && *m; ++m, ++members) {
      std::vector<char> pbuf(16384);
      passwd pw{};
      passwd* who = nullptr;
      own = ::getpwnam_r(*m, &pw, pbuf.data(), pbuf.size(), &who) == 0 && who && Trusted(who->pw_uid);
    }
    // getpwent's walk is the process's one: the lock above keeps it ours.
    std::vector<char> pbuf(16384);
    passwd pw{};
    passwd* who = nullptr;
    ::setpwent();
    int read = 0;
    while (own && (read = ::getpwent_r(&pw, pbuf.data(), pbuf.size(), &who)) == 0 && who)
      if (who->pw_gid == gid) {
        ++members;
        own = Trusted(who->pw_uid);
      }
    ::endpwent();
    // An account that could not be read may be anyone's.
    if (read != 0 && read != ENOENT) own = false;
    own = own && members > 0;
  }
  known->emplace(gid, own);
  return own;
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
  return text;
}

std::string GroupName(gid_t gid) {
  std::vector<char> buf(65536);
  group gr{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The write bits of a folder that let accounts other than this user and
// root write in it ("o", "g", "go"); empty when there are none.
std::string OthersWrite(const struct stat& st) {
  std::string who;
  if ((st.st_mode & S_IWGRP) && !GroupIsOwn(st.st_gid)) who += 'g';
  if (st.st_mode & S_IWOTH) who += 'o';
  return who;
}

// The mode in words: its digits, and the group when it is the group that
// may write.
std::string ModeWords(const struct stat& st, const std::string& who) {
  std::string words = "mode " + Octal(st.st_mode);
  if (who.find('g') != std::string::npos) words += ", group " + Quoted(GroupName(st.st_gid)) + " holds other accounts";
  return words;
}

std::string RootProblem(const std::string& path, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::geteuid()) return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if (const std::string who = OthersWrite(st); !who.empty())
    return "can be written by other users (" + ModeWords(st, who) + "); mend it with: chmod " + who + "-w " +
           ShellWord(path);
  return {};
}

std::string AboveProblem(const std::string& path, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return Quoted(path) + " on its way is not a folder";
  if (!Trusted(st.st_uid))
    return "the folder " + Quoted(path) + " above it belongs to another user (uid " + std::to_string(st.st_uid) +
           "), who could move or replace the root; name a root below folders of your own";
  // In a sticky folder only an entry's owner (and the folder's) can move
  // or remove it.
  if (st.st_mode & S_ISVTX) return {};
  const std::string who = OthersWrite(st);
  if (who.empty()) return {};
  const std::string mend = "chmod " + who + "-w " + ShellWord(path);
  return "the folder " + Quoted(path) + " above it can be written by other users and is not sticky (" +
         ModeWords(st, who) + "), so another account could move or replace the root; " +
         (st.st_uid == ::geteuid() ? "mend it with: " + mend
                                   : "its owner (root) can mend it with: " + mend + ", or name a root elsewhere");
}

std::string Child(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

std::string RootPathProblem(const fs::path& root, fs::path* to_make) {
  if (to_make) to_make->clear();
  std::deque<std::string> parts;
  for (const fs::path& p : root.relative_path()) parts.push_back(p.string());
  std::string here = "/";
  struct stat st {};
  if (::lstat("/", &st) != 0) return "cannot be examined: \"/\": " + std::string(std::strerror(errno));
  if (std::string why = AboveProblem("/", st); !why.empty()) return why;
  int links = 0;
  bool root_seen = false;
  // Whether only "." and empty parts are left: the entry in hand is the root.
  const auto last = [&parts] {
    for (const std::string& p : parts)
      if (!p.empty() && p != ".") return false;
    return true;
  };
  while (!parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      here = fs::path(here).parent_path().string();
      root_seen = false;
      continue;
    }
    const std::string next = Child(here, part);
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno != ENOENT) return "cannot be examined: " + Quoted(next) + ": " + std::strerror(errno);
      if (to_make) {
        fs::path make = next;
        for (const std::string& p : parts) make /= p;
        *to_make = make.lexically_normal();
      }
      return {};
    }
    if (S_ISLNK(st.st_mode)) {
      std::vector<char> target(PATH_MAX + 1);
      const ssize_t n = ::readlink(next.c_str(), target.data(), target.size() - 1);
      if (n <= 0) return "cannot be examined: " + Quoted(next) + ": " + std::strerror(n < 0 ? errno : ENOENT);
      const std::string to(target.data(), size_t(n));
      if (!Trusted(st.st_uid))
        return "it is reached through " + Quoted(next) + ", a link of another user (uid " +
               std::to_string(st.st_uid) + "), who can point it elsewhere; name the root by a path without that link (it points to " +
               Quoted(to) + ")";
      if (++links > kMaxLinks) return "its path has more than " + std::to_string(kMaxLinks) + " links";
      const fs::path target_path(to);
      std::vector<std::string> in_front;
      for (const fs::path& p : target_path.relative_path()) in_front.push_back(p.string());
      parts.insert(parts.begin(), in_front.begin(), in_front.end());
      if (target_path.is_absolute()) here = "/";
      continue;
    }
    if (last()) {
      if (std::string why = RootProblem(next, st); !why.empty()) return why;
      root_seen = true;
    } else if (std::string why = AboveProblem(next, st); !why.empty()) {
      return why;
    }
    here = next;
  }
  // A path that ends in ".." names a folder met above: it is the root.
  if (!root_seen) {
    if (::lstat(here.c_str(), &st) != 0) return "cannot be examined: " + Quoted(here) + ": " + std::strerror(errno);
    return RootProblem(here, st);
  }
  return {};
}

}  // namespace win
