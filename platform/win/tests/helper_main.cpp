// A program that the platform tests start as a separate process.
//   args OUTFILE ARG...            writes each argument, NUL-terminated, to OUTFILE
//   hold-mutex NAME READYFILE      takes the named mutex, writes READYFILE, waits to be killed
//   hold-lock PATH READYFILE       takes the file lock of PATH, writes READYFILE, waits to be killed
//   open-shm NAME GOFILE OUTFILE   waits for GOFILE, opens the shared memory NAME (its creator
//                                  fills it with 0xAB, slowly), writes "created ok" to OUTFILE
//                                  (each 0 or 1; ok: the block was filled when seen), then holds
//                                  it until GOFILE is gone
//   hold-event NAME READYFILE      creates the named event, writes READYFILE, waits to be killed
//   wait-event NAME READYFILE OUTFILE
//                                  opens the named event, writes READYFILE, waits for it (five
//                                  seconds at most) and writes "set" or "timeout" to OUTFILE
//   add-atom NAME OUTFILE          adds the global atom NAME, writes its number to OUTFILE, ends
//   section NAME READYFILE GOFILE OUTFILE
//                                  opens the 64 KB section NAME, commits its second page and
//                                  fills it with 0x5A, writes READYFILE; once GOFILE is there,
//                                  writes to OUTFILE whether that page is committed and the
//                                  sum of its bytes
//   clock-rate OUTFILE             writes "TICKS REAL": the platform clock's milliseconds and the
//                                  real ones (outside them) across a real sleep of 50 ms
//   idle-in-fork PIDFILE           forks and ends at once; the forked process marks itself
//                                  input-idle, writes its id to PIDFILE and waits to be killed
//   mark-idle                      marks itself input-idle and ends
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/atoms.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/named_event.h"
#include "platform/win/named_mutex.h"
#include "platform/win/process.h"
#include "platform/win/shared_memory.h"
#include "platform/win/shared_section.h"
#include "platform/win/text.h"

namespace {

// Waits (at most ten seconds) until the file is there, or gone.
bool AwaitFile(const char* path, bool there) {
  for (int i = 0; i < 10000; ++i) {
    if (std::filesystem::exists(path) == there) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

int OpenShared(const char* name, const char* go, const char* out) {
  if (!AwaitFile(go, true)) return 3;
  bool created = false;
  auto m = win::SharedMemory::Open(win::FromUtf8(name), 4096, &created, [](void* p, size_t n) {
    std::memset(p, 0xAB, n / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a window for the others to come in
    std::memset(static_cast<uint8_t*>(p) + n / 2, 0xAB, n - n / 2);
  });
  if (!m) return 4;
  bool filled = true;
  for (size_t i = 0; i < m->size(); ++i) filled = filled && static_cast<const uint8_t*>(m->data())[i] == 0xAB;
  std::ofstream(out) << created << " " << filled << "\n";
  return AwaitFile(go, false) ? 0 : 5;
}

int WaitEvent(const char* name, const char* ready, const char* out) {
  auto e = win::NamedEvent::OpenExisting(win::FromUtf8(name));
  if (!e) return 3;
  std::ofstream(ready) << "waiting";
  const win::Status s = e->Wait(5000);
  std::ofstream(out) << (s == win::Status::Ok ? "set" : "timeout");
  return 0;
}

int Section(const char* name, const char* ready, const char* go, const char* out) {
  auto s = win::SharedSection::Open(win::FromUtf8(name), 65536);
  if (!s || s->Commit(4096, 4096) != win::Status::Ok) return 3;
  std::memset(s->data() + 4096, 0x5A, 4096);
  std::ofstream(ready) << "committed";
  if (!AwaitFile(go, true)) return 4;
  unsigned sum = 0;
  for (size_t i = 4096; i < 8192; ++i) sum += s->data()[i];
  std::ofstream(out) << s->IsCommitted(4096) << " " << sum << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "idle-in-fork") == 0) {
    const pid_t child = ::fork();
    if (child != 0) return child > 0 ? 0 : 3;
    win::MarkInputIdle();
    if (!win::Ok(win::WriteFileAtomic(argv[2], std::to_string(::getpid())))) return 3;
    std::this_thread::sleep_for(std::chrono::seconds(60));  // bounded: killed long before
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "mark-idle") == 0) {
    win::MarkInputIdle();
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "clock-rate") == 0) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point real_start = Steady::now();
    const uint64_t start = win::GetTickCount64();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t ticks = win::GetTickCount64() - start;
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - real_start).count();
    std::ofstream(argv[2]) << ticks << ' ' << real;
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "root") == 0) {
    // The root as this process takes it, and whether it still names that
    // folder once the process works in another one.
    const std::filesystem::path root = win::RuntimeRoot();
    const uint64_t id = win::RuntimeRootId();
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::ofstream(argv[2]) << root.string() << '\n'
                           << (id != 0 && win::RuntimeRootId() == id && win::Ok(win::EnsureRuntimeRoot())) << '\n';
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i) out << argv[i] << '\0';
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "hold-mutex") == 0) {
    win::NamedMutex m(win::FromUtf8(argv[2]));
    if (!win::Ok(m.Acquire(5000))) return 3;
    std::ofstream(argv[3]) << "held";
    std::this_thread::sleep_for(std::chrono::seconds(60));  // bounded: killed long before
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "write-file") == 0)
    return win::Ok(win::WriteFileAtomic(argv[2], argv[3])) ? 0 : 3;
  if (argc == 4 && std::strcmp(argv[1], "hold-lock") == 0) {
    win::FileLock lock(argv[2]);
    if (!lock.held()) return 3;
    std::ofstream(argv[3]) << "held";
    std::this_thread::sleep_for(std::chrono::seconds(60));  // bounded: killed long before
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "hold-event") == 0) {
    win::NamedEvent e(win::FromUtf8(argv[2]));
    if (!e.valid()) return 3;
    std::ofstream(argv[3]) << "held";
    std::this_thread::sleep_for(std::chrono::seconds(60));  // bounded: killed long before
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "add-atom") == 0) {
    std::ofstream(argv[3]) << win::GlobalAddAtomA(argv[2]);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "wait-event") == 0) return WaitEvent(argv[2], argv[3], argv[4]);
  if (argc == 6 && std::strcmp(argv[1], "section") == 0) return Section(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 5 && std::strcmp(argv[1], "open-shm") == 0) return OpenShared(argv[2], argv[3], argv[4]);
  return 2;
}
