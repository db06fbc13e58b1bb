#pragma once
#include <cstdint>

namespace win {

// Outcome of a platform call. The system's own status codes are mapped from
// these by the callers (the common services, the spooler stand-in, ...).
enum class Status : int32_t {
  Ok = 0,
  NotFound = -1,      // file, key, value, module or entry absent
  BadName = -2,       // a name the store cannot hold (']', '=', line break ...)
  IoError = -3,       // the file system refused
  Timeout = -4,       // a bounded wait ran out
  BadFormat = -5,     // a stored file could not be parsed
  Exists = -6,        // created exclusively and already there
  Invalid = -7,       // bad argument
};

inline bool Ok(Status s) { return s == Status::Ok; }

}  // namespace win
