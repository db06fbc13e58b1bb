#include "platform/win/root_changes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/win/clock.h"
#include "platform/win/root.h"

namespace win {

namespace {

constexpr size_t kMapped = 4096;
// How often the counter's file is checked for a root made again, on the
// platform clock or in real time, whichever passes first.
constexpr uint32_t kRecheckMs = 10;

// The counter of the current root, mapped from its file in the run folder.
struct Counter {
  std::mutex lock;
  std::string root;
  int fd = -1;
  uint64_t* word = nullptr;
  uint64_t mapping = 0;  // how many times a counter was mapped
  uint64_t unkept = 0;   // counts answered while no counter could be mapped
  Deadline recheck{0};

  void Unmap() {
    if (word) ::munmap(word, kMapped);
    if (fd >= 0) ::close(fd);
    word = nullptr;
    fd = -1;
  }

  // The counter's word, mapped afresh when the root changed or its file
  // went; null when it cannot be.
  uint64_t* Word() {
    const std::string now_root = RuntimeRoot().native();
    if (word && root == now_root) {
      if (!recheck.Passed()) return word;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_nlink > 0) {
        recheck = Deadline(kRecheckMs);
        return word;
      }
    }
    Unmap();
    if (now_root.empty()) return nullptr;
    const fs::path file = RunDir() / "changes";
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_size < off_t(kMapped) && ::ftruncate(fd, kMapped) != 0)) {
      Unmap();
      return nullptr;
    }
    void* p = ::mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      Unmap();
      return nullptr;
    }
    word = static_cast<uint64_t*>(p);
    root = now_root;
    recheck = Deadline(kRecheckMs);
    ++mapping;
    return word;
  }
};

Counter& TheCounter() {
  static auto* counter = new Counter();
  return *counter;
}

bool InsideRoot(const fs::path& p) {
  const fs::path root = RuntimeRoot().lexically_normal();
  if (root.empty()) return false;
  const fs::path rel = p.lexically_normal().lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

uint64_t RootChangeCount() {
  Counter& c = TheCounter();
  std::lock_guard<std::mutex> g(c.lock);
  if (uint64_t* w = c.Word()) return (c.mapping << 40) + std::atomic_ref<uint64_t>(*w).load();
  // Top bit set: never a count of a mapped counter, never twice the same.
  return (uint64_t{1} << 63) | ++c.unkept;
}

void NoteRootChange() {
  Counter& c = TheCounter();
  std::lock_guard<std::mutex> g(c.lock);
  if (uint64_t* w = c.Word()) std::atomic_ref<uint64_t>(*w).fetch_add(1);
}

void NoteRootChangeOf(const fs::path& p) {
  if (InsideRoot(p)) NoteRootChange();
}

bool KnownAbsence::Absent(const fs::path& p) {
  const uint64_t count = RootChangeCount();  // before looking: a change after it is seen next time
  std::lock_guard<std::mutex> g(lock_);
  const auto it = absent_.find(p.native());
  if (it != absent_.end() && it->second == count) return true;
  struct stat st {};
  if (::lstat(p.c_str(), &st) == 0 || errno != ENOENT) {
    if (it != absent_.end()) absent_.erase(it);
    return false;
  }
  if (absent_.size() >= 256) absent_.clear();
  absent_[p.native()] = count;
  return true;
}

}  // namespace win
