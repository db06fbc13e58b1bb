#pragma once
// A small DDE client: one management-library instance for a client, and
// whole conversations made of one transaction each. String handles are
// made in the ANSI code page; every text is 8-bit.
#include <cstdint>

#include "platform/dde/dde.h"

class DdeClient {
 public:
  // A null owner tag leaves the client without an instance; every
  // operation then answers 0.
  explicit DdeClient(const void* owner_tag);
  ~DdeClient();
  DdeClient(const DdeClient&) = delete;
  DdeClient& operator=(const DdeClient&) = delete;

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

 private:
  const void* owner_ = nullptr;
  dde::DWORD inst_ = 0;
};
