/*
 * Passes taking and releasing on to a platform mutex made for the name, and folds its statuses
 * into the common services' codes; one without its own code becomes kCSErrRefused.
 */
#include "comsvc/cs_mutex.h"

#include "platform/win/named_mutex.h"

CSMutex::CSMutex(const char16_t* name) : mutex_(new win::NamedMutex(name ? name : u"")) {}

CSMutex::~CSMutex() = default;

int32_t CSMutex::Aquire(uint32_t timeout_ms) {
  switch (mutex_->Acquire(timeout_ms)) {
    case win::Status::Ok:
    case win::Status::Abandoned: return kCSOk;  // owned either way
    case win::Status::Timeout: return kCSErrTimeout;
    default: return kCSErrRefused;
  }
}

int32_t CSMutex::Release() { return win::Ok(mutex_->Release()) ? kCSOk : kCSErrRefused; }
