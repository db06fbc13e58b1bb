// The runtime root: whose it is, what others may do in it, and names of
// any length below it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "platform/win/drives.h"
#include "platform/win/file_io.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/local_socket.h"
#include "platform/win/module.h"
#include "platform/win/named_mutex.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/root_mark.h"
#include "platform/win/shared_memory.h"
#include "platform/win/text.h"

namespace {

using testing_support::RootTest;
namespace fs = std::filesystem;

// Sets an environment variable for the scope, or removes it (null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) had_ = true, old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { had_ ? ::setenv(name_, old_.c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Holds every descriptor number below `lowest` for the scope, as a process
// with many files open (or started by a runner that holds some) does: the
// next file opened gets a number of that many digits.
class HighDescriptors {
 public:
  explicit HighDescriptors(int lowest) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(lowest) + 64) {
      saved_ = limit;
      limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(lowest) + 64);
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      if (fd >= lowest) {
        ::close(fd);
        reached_ = true;
        break;
      }
      held_.push_back(fd);
    }
  }
  ~HighDescriptors() {
    for (int fd : held_) ::close(fd);
    if (saved_) ::setrlimit(RLIMIT_NOFILE, &*saved_);
  }
  HighDescriptors(const HighDescriptors&) = delete;
  HighDescriptors& operator=(const HighDescriptors&) = delete;
  bool reached() const { return reached_; }

 private:
  std::vector<int> held_;
  std::optional<rlimit> saved_;
  bool reached_ = false;
};

TEST(RuntimeRoot, WithoutHomeItIsInTheAccountsOwnHome) {
  ScopedEnv root("BREVANT_ROOT", nullptr), xdg("XDG_DATA_HOME", nullptr), home("HOME", nullptr);
  const passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(win::RuntimeRoot(), fs::path(pw->pw_dir) / ".local" / "share" / "brevant");
}

// Whether the account's own group holds no other account by name (a user's
// private group, which umask 002 leaves folders writable for).
bool OwnGroupIsPrivate() {
  const group* g = ::getgrgid(::getegid());
  const passwd* pw = ::getpwuid(::geteuid());
  if (!g || !pw) return false;
  for (char** m = g->gr_mem; *m; ++m)
    if (std::string(*m) != pw->pw_name) return false;
  return std::string(g->gr_name) == pw->pw_name || ::geteuid() == 0;
}

// A root is refused, naming the folder and why, when another account
// could write into it, move it or replace it: the root itself open to
// others or theirs, a folder above it that others may write without the
// sticky bit, a link of theirs on the way. A folder above that only this
// account may write, or a sticky one, is no such way.
TEST_F(RootTest, ARootThatOthersCouldChangeIsRefused) {
  const bool as_root = ::geteuid() == 0;
  // The folders by their real path, as a refusal names them (the test's
  // root may be named through a link of its own).
  const fs::path base = fs::canonical(root());
  auto folder = [](const fs::path& p, mode_t mode) {
    fs::create_directories(p);
    EXPECT_EQ(::chmod(p.c_str(), mode), 0) << p;
    return p;
  };
  const fs::path open = folder(base / "open", 0777);
  fs::create_symlink(base / "drivers", open / "drivers");
  const fs::path mine = folder(base / "mine", 0755);
  const fs::path open_above = folder(base / "P", 0777) / "office";
  folder(open_above, 0700);
  const fs::path sticky_above = folder(base / "S", 01777) / "office";
  folder(sticky_above, 0700);
  const fs::path group_above = folder(base / "G", 0775) / "office";
  folder(group_above, 0700);
  // "/" belongs to root: another user's folder when the tests do not run
  // as root, else one handed to another user.
  fs::path foreign = "/";
  if (as_root) {
    foreign = folder(base / "foreign", 0700);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  const fs::path file = base / "registry" / "HKEY_LOCAL_MACHINE.reg";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(file, "")));
  struct Case {
    fs::path root;
    std::string why;  // empty: taken
  };
  std::vector<Case> cases = {
      {open, "can be written by other users (mode 0777); mend it with: chmod o-w " + open.string()},
      {foreign, "belongs to another user (uid " + std::string(as_root ? "65534" : "0") + ")"},
      {file, "is not a folder"},
      {open_above, "the folder \"" + open_above.parent_path().string() +
                       "\" above it can be written by other users and is not sticky (mode 0777), so another account "
                       "could move or replace the root; mend it with: chmod o-w " +
                       open_above.parent_path().string()},
      {sticky_above, ""},
  };
  if (OwnGroupIsPrivate()) cases.push_back({group_above, ""});
  if (as_root) {
    // A link another account made (in a sticky folder, before this user
    // first named the root there) to a folder of this user.
    const fs::path theirs = base / "S" / "theirs";
    fs::create_symlink(mine, theirs);
    ASSERT_EQ(::lchown(theirs.c_str(), 65534, 65534), 0);
    cases.push_back({theirs, "it is reached through \"" + theirs.string() +
                                 "\", a link of another user (uid 65534), who can point it elsewhere; name the root "
                                 "by a path without that link (it points to \"" +
                                 mine.string() + "\")"});
    // The same link of this user's own: the folder it points to is the root.
    const fs::path own = base / "S" / "own";
    fs::create_symlink(mine, own);
    cases.push_back({own, ""});
    // A root group-writable for a group that holds another account.
    const fs::path shared = folder(base / "shared", 0770);
    ASSERT_EQ(::chown(shared.c_str(), 0, 65534), 0);
    const group* g = ::getgrgid(65534);
    ASSERT_NE(g, nullptr);
    cases.push_back({shared, "can be written by other users (mode 0770, group \"" + std::string(g->gr_name) +
                                 "\" holds other accounts); mend it with: chmod g-w " + shared.string()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root.string());
    ScopedEnv env("BREVANT_ROOT", c.root.c_str());
    std::string why;
    if (c.why.empty()) {
      EXPECT_EQ(win::EnsureRuntimeRoot(&why), win::Status::Ok) << why;
      continue;
    }
    EXPECT_EQ(win::EnsureRuntimeRoot(&why), win::Status::Refused);
    EXPECT_EQ(why, c.why);
    // Nothing is loaded, started or made there.
    win::Module* m = nullptr;
    EXPECT_EQ(win::Module::Load(u"platform_testmod", &m), win::Status::Refused);
    EXPECT_TRUE(win::FindProgram(u"PLATFORM_HELPER.EXE").empty());
    win::WindowsDir();
    EXPECT_FALSE(fs::exists(c.root / "windows"));
    EXPECT_FALSE(win::RequireSafeRoot("test"));
  }
  // A root missing below a folder others may write is not made there.
  {
    const fs::path unmade = open_above.parent_path() / "new";
    ScopedEnv env("BREVANT_ROOT", unmade.c_str());
    EXPECT_EQ(win::EnsureRuntimeRoot(), win::Status::Refused);
    EXPECT_FALSE(fs::exists(unmade));
  }
  // A missing root is made, and the folders missing above it, for this
  // user only whatever the umask.
  for (const mode_t mask : {mode_t(002), mode_t(000), mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const fs::path made = base / ("made-" + std::to_string(mask));
    ScopedEnv env("BREVANT_ROOT", (made / "above" / "root").c_str());
    const mode_t before = ::umask(mask);
    EXPECT_EQ(win::EnsureRuntimeRoot(), win::Status::Ok);
    EXPECT_FALSE(win::DriversDir().empty());
    ::umask(before);
    EXPECT_EQ(testing_support::OpenToOthers(made), std::vector<std::string>{});
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
  }
}

// A root named by a relative path is the folder it names where the program
// starts, also once the program works in another folder (as the status
// monitor does in its driver directory), and for the programs it starts.
// A root relative still (named so after the start) is refused, saying why.
TEST_F(RootTest, ARelativeRootIsTheFolderItNamedAtTheStart) {
  const fs::path named = fs::relative(root(), fs::current_path());
  ASSERT_TRUE(named.is_relative()) << named;
  const fs::path out = root() / "root.txt";
  std::unique_ptr<win::Process> helper;
  ASSERT_EQ(win::Process::Start("/usr/bin/env",
                                {"env", "BREVANT_ROOT=" + named.string(),
                                 (testing_support::TestBinDir() / "platform_helper").string(), "root", out.string()},
                                &helper),
            win::Status::Ok);
  ASSERT_TRUE(helper->Wait(20000).has_value());
  std::ifstream in(out);
  std::string taken;
  int still = 0;
  ASSERT_TRUE(std::getline(in, taken) && in >> still) << "the helper wrote nothing";
  EXPECT_TRUE(fs::path(taken).is_absolute()) << taken;
  EXPECT_TRUE(fs::equivalent(taken, root())) << taken;
  EXPECT_EQ(still, 1) << "after a change of folder";

  ScopedEnv env("BREVANT_ROOT", named.c_str());
  std::string why;
  EXPECT_EQ(win::EnsureRuntimeRoot(&why), win::Status::Refused);
  EXPECT_EQ(why, "is a relative path: name the root by its absolute path");
  EXPECT_FALSE(win::RequireSafeRoot("test"));
}

TEST_F(RootTest, EverythingStoredUnderTheRootIsPrivate) {
  // Folders that an earlier version left open are closed on first use.
  for (const char* sub : {"windows", "registry", "spool", "run"}) fs::permissions(root() / sub, fs::perms(0755));
  ASSERT_EQ(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", u"Software\\Brevant", u"Version", win::RegValue::Number(2)),
            win::Status::Ok);
  ASSERT_EQ(win::ProfileSet(win::ProfilePath(u"WATCHER.INI"), u"Common", u"Key", u"1"), win::Status::Ok);
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(win::SpoolDir() / "deep" / "er" / "file", "x")));
  win::NamedMutex m(u"CVK4vp");
  ASSERT_EQ(m.Acquire(0), win::Status::Ok);
  auto shm = win::SharedMemory::Open(u"WATCHERInst", 64);
  ASSERT_TRUE(shm);
  win::FileLock lock(win::WindowsDir() / "WATCHER.INI");
  ASSERT_TRUE(lock.held());
  win::File out;
  ASSERT_TRUE(out.CreateExclusive(win::DrivePath("C:\\out.prn")));
  ASSERT_FALSE(win::MakePrivateTempDir("x.").empty());
  const int listener = win::ListenLocal(win::NamedObjectPath("sock", u"test"));
  ASSERT_GE(listener, 0);
  // The root's life mark, made under the usual mask that lets others read.
  fs::remove(win::RunDir() / "root-mark");
  const mode_t mask = ::umask(022);
  EXPECT_FALSE(win::RuntimeRootMark().empty());
  ::umask(mask);
  EXPECT_EQ(testing_support::OpenToOthers(root()), std::vector<std::string>{});
  ::close(listener);
  EXPECT_EQ(m.Release(), win::Status::Ok);
}

TEST_F(RootTest, NamesOfAnyLengthUnderAnyRootStayUsable) {
  // 217 characters in all (or more under a root already that deep), and a
  // root in other scripts.
  const size_t depth = root().string().size();
  const fs::path long_root = root() / std::string(std::max<size_t>(216, depth + 1) - depth, 'r');
  const fs::path other_root = root() / "Dr\u00fccker \u20ac \u30d7\u30ea\u30f3\u30bf";
  ASSERT_GE(long_root.string().size(), 217u);
  for (const fs::path& r : {long_root, other_root}) {
    ScopedEnv env("BREVANT_ROOT", r.c_str());
    SCOPED_TRACE(r.string());
    ASSERT_EQ(win::EnsureRuntimeRoot(), win::Status::Ok);
    ASSERT_EQ(win::Registry::SetValue(u"HKEY_CURRENT_USER", u"Software\\Brevant", u"Port", win::RegValue::Text(u"x")),
              win::Status::Ok);
    EXPECT_EQ(win::Registry::GetValue(u"HKEY_CURRENT_USER", u"Software\\Brevant", u"Port")->text, u"x");
    ASSERT_EQ(win::ProfileSet(win::ProfilePath(u"WATCHER.INI"), u"Common", u"Key", u"1"), win::Status::Ok);

    // Long object names: one file each, within a file name's room, never
    // two names on one file.
    const std::u16string port259(259, u'\u00e9'), other259 = port259.substr(1) + u"x";
    const fs::path a = win::NamedObjectPath("mutex", port259), b = win::NamedObjectPath("mutex", other259);
    EXPECT_LE(a.filename().string().size(), win::kMaxObjectName);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, win::NamedObjectPath("mutex", port259));
    win::NamedMutex m(port259);
    EXPECT_EQ(m.Acquire(0), win::Status::Ok);
    EXPECT_EQ(m.Release(), win::Status::Ok);
    bool created = false;
    EXPECT_TRUE(win::SharedMemory::Open(port259, 16, &created) && created);

    // A socket whose path is far longer than a socket address holds, in a
    // process whose next descriptor has four digits, listened at again and
    // again: reached through a four-digit descriptor, the longest name of
    // an object leaves the address fewer characters than a pid and a count
    // of calls would take.
    const fs::path sock = win::NamedObjectPath("sock", port259);
    ASSERT_GT(sock.string().size(), 108u);
    const HighDescriptors many(1000);
    ASSERT_TRUE(many.reached()) << "descriptors up to 1000 could not be opened";
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const int listener = win::ListenLocal(sock);
      ASSERT_GE(listener, 0) << std::strerror(errno);
      EXPECT_TRUE(win::ListenerAt(sock));
      const int client = win::ConnectLocal(sock);
      EXPECT_GE(client, 0);
      ::close(client);
      ::close(listener);
      ::unlink(sock.c_str());
      EXPECT_FALSE(win::ListenerAt(sock));
    }
    EXPECT_TRUE(fs::is_empty(sock.parent_path())) << "nothing of the binding stays beside it";
  }
}

// A listener's path appears only once it listens: a client that finds it
// (a printer that serves its port, a window of another process) connects
// at once, never takes it for gone; nothing of the binding stays beside it.
TEST_F(RootTest, AListenersPathAppearsOnlyOnceItListens) {
  const fs::path sock = win::NamedObjectPath("sock", u"appearing");
  for (int round = 0; round < 2000; ++round) {
    std::atomic<bool> stop{false}, refused{false};
    std::thread client([&] {
      std::error_code ec;
      while (!stop && !fs::exists(sock, ec)) std::this_thread::yield();
      const int fd = stop ? -1 : win::ConnectLocal(sock, 0);
      if (fd >= 0) ::close(fd);
      else if (!stop) refused = true;
    });
    const int listener = win::ListenLocal(sock);
    if (listener < 0) stop = true;
    client.join();
    ASSERT_GE(listener, 0);
    ::close(listener);
    ::unlink(sock.c_str());
    ASSERT_FALSE(refused) << "round " << round << ": the path was there before its listener listened";
  }
  EXPECT_TRUE(fs::is_empty(sock.parent_path()));
}

// A listener that fails after its binding (here its listen, refused to the
// process) takes only its own binding away: the socket another listener
// serves at the path stays, and its clients still reach it.
TEST_F(RootTest, AListenerThatFailsLeavesAnotherListenersSocket) {
  const fs::path sock = win::NamedObjectPath("sock", u"served");
  const int served = win::ListenLocal(sock);
  ASSERT_GE(served, 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Every listen of this process fails with EACCES.
    sock_filter refuse_listen[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_listen, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(refuse_listen)), refuse_listen};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      ::_exit(3);
    ::_exit(win::ListenLocal(sock) < 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no seccomp filter can be set here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second listener failed at its listen";
  const int client = win::ConnectLocal(sock, 0);
  EXPECT_GE(client, 0) << "the served socket is still there";
  if (client >= 0) ::close(client);
  ::close(served);
  ::unlink(sock.c_str());
  EXPECT_TRUE(fs::is_empty(sock.parent_path())) << "nothing of the failed binding stays";
}

// Programs are found in the printer-driver directory or in one of its
// version subfolders ("2" and "3" name the directory itself), never above it.
TEST_F(RootTest, ProgramsComeFromTheDirectoryOrAVersionSubfolder) {
  const fs::path drivers = root() / "drivers";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(drivers / "tool", "#!/bin/sh\n")));
  fs::permissions(drivers / "tool", fs::perms::owner_all);
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(root() / "above", "#!/bin/sh\n")));
  fs::permissions(root() / "above", fs::perms::owner_all);
  const struct {
    const char16_t* name;
    bool found;
  } cases[] = {{u"TOOL.EXE", true},
               {u"2\\TOOL.EXE", true},
               {u"3\\tool.exe", true},
               {u"4\\TOOL.EXE", false},
               {u"..\\ABOVE.EXE", false},
               {u"C:\\Program Files\\TOOL.EXE", true}};
  for (const auto& c : cases) EXPECT_EQ(!win::FindProgram(c.name).empty(), c.found) << win::ToUtf8(c.name);
  fs::remove(drivers / "2");
  EXPECT_TRUE(win::FindProgram(u"2\\TOOL.EXE").empty()) << "without the subfolder";
  EXPECT_FALSE(win::FindProgram(u"3\\TOOL.EXE").empty());
}

}  // namespace
