#pragma once
// A small DDE client: one management-library instance for a client, and
// whole conversations made of one transaction each. String handles are
// made in the ANSI code page; every text is 8-bit.
#include <cstdint>

#include "platform/dde/dde.h"

#define NETDDE_API __attribute__((visibility("default")))

// The client-side callback of every DdeClient instance: it answers 1 to
// everything, so a poke or execute sent asynchronously completes without
// anything being read back.
extern "C" NETDDE_API dde::HDDEDATA AppDdeCallback(dde::UINT type, dde::UINT fmt, dde::HCONV conv, dde::HSZ hsz1,
                                                   dde::HSZ hsz2, dde::HDDEDATA data, dde::ULONG_PTR data1,
                                                   dde::ULONG_PTR data2);

// Filters of every instance: connect confirmations, registrations,
// unregistrations and disconnects are not reported.
inline constexpr dde::DWORD kDdeFilters = dde::CBF_SKIP_CONNECT_CONFIRMS | dde::CBF_SKIP_REGISTRATIONS |
                                          dde::CBF_SKIP_UNREGISTRATIONS | dde::CBF_SKIP_DISCONNECTS;
static_assert(kDdeFilters == 0x3C0000);

class DdeClient {
 public:
  // A null owner tag leaves the client without an instance until SetOwner
  // gives it one; every operation answers 0 meanwhile.
  explicit DdeClient(const void* owner_tag);
  ~DdeClient();
  DdeClient(const DdeClient&) = delete;
  DdeClient& operator=(const DdeClient&) = delete;

  // Nothing for the tag already held; otherwise the instance of the old
  // tag (if any) ends and one is made for the new tag (also for null).
  void SetOwner(const void* owner_tag);

  // 1 when a conversation with the service on the topic could be opened
  // (it is closed at once), else 0.
  int32_t Probe(const char* service, const char* topic);

  enum Kind : int32_t { kExecute = 2, kPoke = 3, kRequest = 4 };
  // One transaction in a conversation of its own: kExecute sends data as the
  // command, kPoke sends it to the item "Data_Struct", kRequest asks for the
  // item named by data. length -1 is the text's length and its terminator;
  // timeout -1 hands the transaction over without waiting for the answer.
  // 1 when the transaction was accepted, else 0.
  int32_t Transact(const char* service, const char* topic, const char* data, int32_t length, int32_t kind,
                   int32_t timeout);

  // A diagnostic hook; it reports nothing.
  void LogError(const char* text);

 private:
  void Initialise();

  const void* owner_ = nullptr;
  dde::DWORD inst_ = 0;
  dde::PFNCALLBACK callback_ = AppDdeCallback;
};
