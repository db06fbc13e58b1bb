/*
 * Opens and closes LPT ports whose device handle is shared between processes through a table in a
 * named section. An open takes a use of the mapping, then under the port mutex drops entries of
 * ended processes, creates or duplicates the handle and links its own entry. A close removes that
 * entry under the same mutex, closes the handle and gives the use back. The mappings, the use
 * count and the kept mutex objects live in Library, while the table itself is seen by every
 * process on the port.
 */
#include "io/portlink/shared_handles.h"

#include "io/common/security.h"
#include "io/common/trace.h"
#include "io/portlink/port_modes.h"
#include "io/portlink/port_names.h"
#include "io/portlink/port_table.h"
#include "platform/win/last_error.h"
#include "platform/win/text.h"

namespace portlink {

namespace {

// Each success adds a use that MappingClose must give back. The index must already be known to be
// a shared port, as it selects the slot directly.
win::SharedSection* MappingCreate(Library& lib, int index, std::u16string_view port) {
  if (!lib.mappings[index]) {
    io::SecurityAttributes sa;
    io::SecurityDescriptor sd;
    if (!io::MakeSharedObjectSecurity(&sa, &sd)) return nullptr;
    lib.mappings[index] = win::SharedSection::Open(u"MapFile_" + StripColon(port), kTableBytes);
    if (!lib.mappings[index]) {
      win::SetLastError(win::kErrorNotEnoughMemory);
      return nullptr;
    }
  }
  ++lib.use_count;
  return lib.mappings[index].get();
}

// One use less; the last use closes the mapping of the port at hand.
// Mappings of other ports stay in their slots, for later opens.
void MappingClose(Library& lib, int index) {
  // Keeps the unsigned count from wrapping below zero.
  if (lib.use_count == 0) return;
  if (--lib.use_count == 0) lib.mappings[index].reset();
}

// The port mutex for a scope. Keep() hands the object to the entry that
// is being linked in, which names it by the value returned.
class PortMutex {
 public:
  PortMutex(Library& lib, std::u16string_view port) : lib_(lib) {
    auto m = std::make_unique<win::NamedMutex>(u"Mutex_" + StripColon(port));
    if (!m->valid()) return;
    const win::Status s = m->Acquire(io::kNoTimeLimit);
    // Abandoned still means the mutex was acquired: its former holder ended without releasing it.
    if (s != win::Status::Ok && s != win::Status::Abandoned) {
      win::SetLastError(win::kErrorWaitTimeout);
      return;
    }
    own_ = std::move(m);
    // This plain pointer still reaches the mutex after Keep() has moved the owner away, so the
    // destructor can release it.
    mutex_ = own_.get();
  }
  ~PortMutex() {
    if (mutex_) mutex_->Release();
  }
  bool held() const { return mutex_ != nullptr; }
  // Call it once at most, and only while held() is true, since it gives the only owning pointer
  // away. The id has a meaning in this process alone.
  uint32_t Keep() {
    const uint32_t id = lib_.next_mutex_id++;
    lib_.entry_mutexes[id] = std::move(own_);
    return id;
  }

 private:
  Library& lib_;
  std::unique_ptr<win::NamedMutex> own_;
  win::NamedMutex* mutex_ = nullptr;
};

void CloseEntryMutex(Library& lib, uint32_t id) { lib.entry_mutexes.erase(id); }

// Drops the entries of processes that no longer run, so that an owner that
// ended without closing does not block the port.
void DropEndedOwners(win::SharedSection& table) {
  for (;;) {
    const auto chain = Chain(table);
    if (!chain || chain->empty()) return;
    // The chain's size stands for "none found", as no index can equal it.
    size_t ended = chain->size();
    for (size_t i = 0; i < chain->size() && ended == chain->size(); ++i) {
      const SharedPortEntry e = LoadEntry(table.data(), (*chain)[i]);
      // Free entries and this process's own need no check.
      if (e.owner_process == 0 || e.owner_process == par::GetCurrentProcessId()) continue;
      const par::Handle p = par::OpenProcess(par::kProcessDupHandle, 0, e.owner_process);
      if (p) {
        // The process could be opened, so its entry stays.
        par::CloseHandle(p);
      } else if (win::GetLastError() == win::kErrorInvalidParameter) {
        ended = i;
      }
    }
    // Each earlier pass removed an entry or freed the only one, so the loop ends.
    if (ended == chain->size()) return;
    if (io::TraceOn(0x2))
      io::DebugTrace("!IOFileHandleManipulation(): dropped the entry of ended process %lx\r\n",
                     static_cast<unsigned long>(LoadEntry(table.data(), (*chain)[ended]).owner_process));
    UnlinkEntry(table, *chain, ended);
  }
}

// Creates the device handle or duplicates the last entry's, and links this
// process's entry. 1 or 0.
int IOFileHandleManipulation(Library& lib, win::SharedSection& table, std::u16string_view port, par::Handle* out,
                             uint32_t* input_mode, uint32_t* output_mode) {
  *out = 0;
  const int index = PortIndexFromName(port);
  PortMutex mutex(lib, port);
  if (!mutex.held()) return 0;
  DropEndedOwners(table);
  const auto chain = Chain(table);
  if (!chain) {
    win::SetLastError(win::kErrorInvalidData);
    return 0;
  }
  const bool have_last = !chain->empty();
  const SharedPortEntry last = have_last ? LoadEntry(table.data(), chain->back()) : SharedPortEntry{};
  par::Handle h = 0;
  size_t offset = 0;
  // A free entry left by the last close does not count as an owner: the device is then opened
  // afresh and slot 0 is reused.
  if (have_last && last.owner_process != 0) {
    // An end offset that does not follow the entry is refused as well. With 113 entries the last
    // starts at 4032 and ends at 4068, leaving no room for 36 more bytes.
    if (last.end_offset != chain->back() + kEntryBytes || last.end_offset + kEntryBytes > kTableBytes) {
      win::SetLastError(win::kErrorNotEnoughMemory);  // a full table has no room
      return 0;
    }
    par::Handle source = par::kCurrentProcess;
    // An entry of this process needs no opened process handle; its file handle is duplicated
    // within the process.
    if (last.owner_process != par::GetCurrentProcessId()) {
      source = par::OpenProcess(par::kProcessDupHandle, 0, last.owner_process);
      if (!source) {
        if (io::TraceOn(0x4))
          io::DebugTrace("!IOFileHandleManipulation(): Err:OpenProcess: ProcessID =%lx ,hFile = %lx, \r\n",
                         static_cast<unsigned long>(last.owner_process), static_cast<unsigned long>(last.owner_handle));
        return 0;
      }
    }
    const int ok = par::DuplicateHandle(source, last.owner_handle, par::kCurrentProcess, &h, 0, 1,
                                        par::kDuplicateSameAccess);
    // Saved at once, because closing the source handle may change the last error.
    const uint32_t error = win::GetLastError();
    if (source != par::kCurrentProcess) par::CloseHandle(source);
    if (!ok) {
      if (io::TraceOn(0x4))
        io::DebugTrace("    DuplicateHandle():Err: ProcessID= %lx, FileHandle= %lx \r\n",
                       static_cast<unsigned long>(last.owner_process), static_cast<unsigned long>(last.owner_handle));
      win::SetLastError(error);
      return 0;
    }
    // The first opener decides the modes of every handle.
    *input_mode = last.input_mode;
    *output_mode = last.output_mode;
    offset = last.end_offset;
  } else {
    const std::u16string device = SharedDeviceName(port, lib.language_monitor);
    h = par::CreateFileW(device.c_str(), par::kGenericRead | par::kGenericWrite, par::kFileShareRead, nullptr,
                         par::kOpenAlways, par::kFileAttributeNormal | par::kFileFlagSequentialScan, 0);
    if (h == par::kInvalidHandle) {
      if (io::TraceOn(0x1))
        io::DebugTrace("!IOFileHandleManipulation():   Err:AfterCreateFile:FileName=%s ErrorCode = %u\r\n",
                       win::ToUtf8(device).c_str(), win::GetLastError());
      return 0;
    }
    // The result is only traced, so the open succeeds even if the device refused the modes. The
    // entry later records the modes asked for.
    const int set = SetPort(lib, h, *input_mode, *output_mode);
    if (io::TraceOn(0x2)) io::DebugTrace("    IOFileHandleManipulation(): SetPort = %d\r\n", set);
    offset = 0;
  }
  // Link the entry in.
  if (offset == 0) {
    // The first entry needs committed memory before it is stored; on failure the new handle is
    // closed so that it does not leak.
    if (table.Commit(0, kEntryBytes) != win::Status::Ok) {
      par::CloseHandle(h);
      return 0;
    }
  } else {
    SharedPortEntry before = last;
    // The old last entry points to the new one before that is written; the port mutex keeps other
    // walkers from seeing the gap.
    before.next = static_cast<uint32_t>(offset);
    StoreEntry(table.data(), chain->back(), before);
  }
  SharedPortEntry e;
  e.owner_handle = h;
  // The entry takes over the mutex object, yet the mutex stays locked until this function returns.
  e.entry_mutex = mutex.Keep();
  e.owner_process = par::GetCurrentProcessId();
  e.port_index = static_cast<uint32_t>(index);
  e.end_offset = static_cast<uint32_t>(offset + kEntryBytes);
  e.step = kEntryBytes;
  e.input_mode = *input_mode;
  e.output_mode = *output_mode;
  StoreEntry(table.data(), offset, e);
  *out = h;
  return 1;
}

}  // namespace

par::Handle OpenSharedPortHandle(Library& lib, std::u16string_view port, int bidirectional) {
  const int index = PortIndexFromName(port);
  if (index == kNoSharedPort) {
    win::SetLastError(win::kErrorFileNotFound);
    return 0;
  }
  win::SharedSection* table = MappingCreate(lib, index, port);
  if (!table) return 0;
  // These are only proposals: when a handle is duplicated, the modes from the table replace them.
  uint32_t input = 4, output = bidirectional == 1 ? 8 : 2;
  par::Handle h = 0;
  if (!IOFileHandleManipulation(lib, *table, port, &h, &input, &output)) {
    // Gives back the use taken by MappingCreate.
    MappingClose(lib, index);
    return 0;
  }
  if (bidirectional == 0 || bidirectional == 1) SetParametersInRegistry(lib, static_cast<uint32_t>(bidirectional));
  return h;
}

int DeleteOwnFileHandle(Library& lib, std::u16string_view port, par::Handle h) {
  const int index = PortIndexFromName(port);
  if (index == kNoSharedPort) return 0;
  win::SharedSection* table = lib.mappings[index].get();
  // With no mapping there is no entry to remove, so only the handle is closed.
  if (!table) {
    par::CloseHandle(h);
    return 1;
  }
  {
    PortMutex mutex(lib, port);
    // If the mutex or a well-formed chain cannot be had, the entry stays but the handle is closed
    // all the same.
    const auto chain = mutex.held() ? Chain(*table) : std::nullopt;
    if (chain) {
      for (size_t i = 0; i < chain->size(); ++i) {
        const SharedPortEntry e = LoadEntry(table->data(), (*chain)[i]);
        // Both must match, because the same handle number may belong to another port handle in
        // another process.
        if (e.owner_process != par::GetCurrentProcessId() || e.owner_handle != h) continue;
        // Erases the object kept at the open; the lock held now belongs to a separate object in
        // this scope.
        CloseEntryMutex(lib, e.entry_mutex);
        UnlinkEntry(*table, *chain, i);
        // The offsets are out of date once the entry is unlinked, so the walk must stop.
        break;
      }
    }
  }
  par::CloseHandle(h);
  // Last, because it may destroy the section that table points to.
  MappingClose(lib, index);
  return 1;
}

}  // namespace portlink
