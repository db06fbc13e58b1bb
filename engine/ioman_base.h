#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

// Statuses of the I/O channel (the data-path band) and the shared ones it
// passes on.
enum : int32_t {
  kIOOk = 0,
  kIOCancelled = -6,        // the job was cancelled; the channel is aborted
  kIOBadCount = -14,        // a buffer longer than one frame can carry
  kIOCommandFailed = -1107, // a command frame was refused, or a reply was asked for
  kIONoPath = -1108,        // no data path, or the path is not open
};

// One frame carries at most this many payload bytes (16-bit length).
constexpr uint32_t kIOMaxFramePayload = 0xFFFF;
// The producer path hands out buffers of this size.
constexpr uint32_t kIOProducerBufferSize = 8192;

// What a producer may name to run after its last chunk; channels that run no
// continuations pass no place for one.
using IOContinuation = void (*)(void* context, uint8_t* buffer, uint32_t size);

// Fills up to `size` bytes of `buffer`, reports how many in `written`, and
// sets `done` to 1 with the last chunk. `next` is null when the channel takes
// no continuation.
using IOProducer = void (*)(void* context, uint8_t* buffer, uint32_t size, uint32_t* written,
                            IOContinuation* next, int32_t* done);

// Unsolicited status from the link: the status packet as received (null when
// there is none) with its length, and two status words.
using IOStatusCallback = void (*)(void* context, const uint8_t* packet, uint32_t packet_length, uint32_t word1,
                                  uint32_t word2);

// The I/O channel through which the command back end writes to the printer.
// Every buffer leaves in a frame of its own.
class PRNCORE_API IOManBase {
 public:
  virtual ~IOManBase();
  // One data frame.
  virtual int32_t WriteData(const void* data, uint32_t count) = 0;
  // Data frames pulled from a producer until it reports done.
  virtual int32_t WriteFromProducer(IOProducer producer, void* context) = 0;
  // A command that expects a reply of at most `reply_capacity` bytes; the
  // reply's length goes to `reply_length`.
  virtual int32_t SendCommandWithReply(const uint8_t* packet, uint32_t length, uint8_t* reply,
                                       uint32_t reply_capacity, uint32_t* reply_length) = 0;
  // One command frame.
  virtual int32_t SendCommand(const uint8_t* packet, uint32_t length) = 0;
  virtual int32_t SetStatusCallback(IOStatusCallback callback, void* context) = 0;
  virtual int32_t ClearStatusCallback() = 0;
  virtual void Abort() = 0;
  virtual int32_t SupportsReplies() = 0;
  virtual int32_t IsWriteOnly() = 0;
  virtual int32_t SupportsStatusReports() = 0;
  virtual int32_t IsWritePending() = 0;
};
