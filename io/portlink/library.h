#pragma once
// PORTLINK's state in one process: the library mutex that serialises every
// shared-port open and close of the computer, the mapping of each port's
// table, the use count, the records of the LPT handles this process opened,
// and the settings read at attach.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/parport/port_calls.h"
#include "platform/win/named_mutex.h"
#include "platform/win/shared_section.h"

namespace portlink {

struct VcommPortRecord {
  par::Handle handle = 0;
  std::u16string port;      // the name as opened
  uint32_t owner_process = 0;
  uint32_t last_error = 0;  // of the last failed read or write
};

struct Library {
  bool attached = false;
  std::unique_ptr<win::NamedMutex> library_mutex;  // "Mutex_PORTLINK"
  bool language_monitor = false;

  // Changed only while the library mutex is held.
  std::unique_ptr<win::SharedSection> mappings[4];
  int use_count = 0;
  // The port mutexes this process made for its table entries, by the value
  // the entries hold.
  std::unordered_map<uint32_t, std::unique_ptr<win::NamedMutex>> entry_mutexes;
  uint32_t next_mutex_id = 1;

  std::mutex records_lock;  // reads and writes look records up without the library mutex
  std::list<VcommPortRecord> records;

  std::mutex registry_lock;
  std::u16string registry_path;  // set by VCOMM_InitializeRegistryValues
  uint32_t digital_filter = 0;
};

// Attaches on first use; null when the attach failed (the load fails).
Library* Attach();

// Holds the library mutex for a scope; held() is false when the wait ran
// out at the ceiling.
class LibraryLock {
 public:
  explicit LibraryLock(Library& lib);
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
  bool held() const { return held_; }

 private:
  Library& lib_;
  bool held_ = false;
};

// Port records.
void AddRecord(Library& lib, par::Handle h, std::u16string_view port);
bool FindRecord(Library& lib, par::Handle h, VcommPortRecord* out);
void SetRecordError(Library& lib, par::Handle h, uint32_t error);
void RemoveRecord(Library& lib, par::Handle h);

}  // namespace portlink
