#pragma once
// One DDE service name of a process, so that other processes can reach
// its callback.
#include <cstdint>

#include "platform/dde/dde.h"

class DdeServiceName {
 public:
  DdeServiceName() = default;
  ~DdeServiceName() { Unregister(); }
  DdeServiceName(const DdeServiceName&) = delete;
  DdeServiceName& operator=(const DdeServiceName&) = delete;

  // Makes an instance with the callback when there is none, and registers
  // the name with it; 1 on success. The owner tag is not used.
  int32_t Register(const char* name, dde::PFNCALLBACK callback, const void* owner_tag);
  // Withdraws the name and ends the instance.
  void Unregister();

 private:
  dde::DWORD inst_ = 0;
  dde::PFNCALLBACK callback_ = nullptr;
  dde::HSZ name_ = nullptr;
};
