#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "engine/frame.h"
#include "engine/ioman_base.h"
#include "engine/tests/test_bytes.h"

namespace engine_test {

// A 393 (or 257) reply: header, the item id (or version) and 32-bit values,
// zero-filled up to `total`.
inline Bytes ItemReply(uint16_t code, uint16_t total, uint32_t first, std::initializer_list<uint32_t> values) {
  Bytes r = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), static_cast<uint8_t>(total >> 8),
             static_cast<uint8_t>(total), 5, 0, 0, 1, 0, 0, 0, 0, 1, 4, 0, 0};
  auto put = [&r](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) r.push_back(static_cast<uint8_t>(v >> s));
  };
  put(first);
  for (uint32_t v : values) put(v);
  if (r.size() < total) r.resize(total, 0);
  return r;
}

// A link that answers queries from a table: by item id for 392, under key 0
// for the version query 256. Everything sent is kept as frames.
class AnsweringLink : public IOManBase {
 public:
  int32_t WriteData(const void* data, uint32_t count) override {
    Frame(kFrameData, static_cast<const uint8_t*>(data), count);
    return 0;
  }
  int32_t WriteFromProducer(IOProducer, void*) override { return 0; }
  int32_t SendCommandWithReply(const uint8_t* packet, uint32_t length, uint8_t* reply, uint32_t capacity,
                               uint32_t* reply_length) override {
    Frame(kFrameCommand, packet, length);
    *reply_length = 0;
    const uint32_t code = static_cast<uint32_t>(packet[0]) << 8 | packet[1];
    uint32_t key = 0;
    if (code == 392) key = static_cast<uint32_t>(packet[16]) << 24 | packet[17] << 16 | packet[18] << 8 | packet[19];
    else if (code != 256) key = code << 16;
    queries.push_back(key);
    auto it = replies.find(key);
    if (it == replies.end()) return refuse_status;
    if (it->second.size() > capacity) return kIOBadCount;  // never past the caller's buffer
    std::memcpy(reply, it->second.data(), it->second.size());
    *reply_length = claim_length != 0 ? claim_length : static_cast<uint32_t>(it->second.size());
    if (on_query) on_query();
    return 0;
  }
  int32_t SendCommand(const uint8_t* packet, uint32_t length) override {
    Frame(kFrameCommand, packet, length);
    return 0;
  }
  int32_t SetStatusCallback(IOStatusCallback cb, void* context) override {
    callback = cb;
    callback_context = context;
    return 0;
  }
  int32_t ClearStatusCallback() override {
    callback = nullptr;
    callback_context = nullptr;
    return 0;
  }
  void Abort() override {}
  int32_t SupportsReplies() override { return 1; }
  int32_t IsWriteOnly() override { return 0; }
  int32_t SupportsStatusReports() override { return 1; }
  int32_t IsWritePending() override { return 0; }

  // Hands the installed status callback a packet as the printer sent it.
  void PushStatus(const Bytes& packet) {
    if (callback != nullptr) callback(callback_context, packet.data(), static_cast<uint32_t>(packet.size()), 0, 0);
  }

  std::map<uint32_t, Bytes> replies;
  std::vector<uint32_t> queries;
  Bytes stream;
  int32_t refuse_status = -1107;
  uint32_t claim_length = 0;  // a reply length to report instead of the real one
  std::function<void()> on_query;
  IOStatusCallback callback = nullptr;
  void* callback_context = nullptr;

 private:
  void Frame(uint8_t type, const uint8_t* data, uint32_t count) {
    uint8_t header[kFrameHeaderSize];
    EncodeFrameHeader(header, type, static_cast<uint16_t>(count));
    stream.insert(stream.end(), header, header + kFrameHeaderSize);
    stream.insert(stream.end(), data, data + count);
  }
};

}  // namespace engine_test
