#pragma once
#include <cstdint>

#include "engine/device/scp_packet.h"
#include "engine/ioman_base.h"
#include "engine/prncore_api.h"

// Status words reported to the device layer: (context, word 1, word 2).
using SCPStatusCallback = void (*)(void* context, uint32_t word1, uint32_t word2);

// Word 2 bits of the page notices; never kept in the stored word 2.
constexpr uint32_t kSCPPageStarted = 1u << 30;
constexpr uint32_t kSCPPageDone = 1u << 31;

enum : int32_t {
  kSCPNotAvailable = -16,  // the link cannot answer this
  kSCPQueryBusy = -5,      // a query asked from inside another query
};

struct SCPExtendedInfo {
  uint16_t first_high;
  uint16_t first_low;
  uint16_t second_high;
  uint16_t second_low;
  uint8_t third_top;
};

// The SCP protocol: the one place where the job's and the printer's command
// packets are built, for a link of a given kind. SCPWriteOnlyProtocol serves
// links that only write (the engine's own), SCPReplyProtocol links that
// answer queries, SCPStatusProtocol write-only links that still deliver
// unsolicited status. Every packet leaves through IOManBase::SendCommand.
class PRNCORE_API SCPProtocol {
 public:
  explicit SCPProtocol(IOManBase* link);
  virtual ~SCPProtocol();
  SCPProtocol(const SCPProtocol&) = delete;
  SCPProtocol& operator=(const SCPProtocol&) = delete;

  virtual int32_t Attach();
  virtual int32_t Detach();
  virtual int32_t StartJob();
  virtual int32_t EndJob();
  // A status packet of the link (a status-block reply) or, without one, two
  // status words.
  virtual void OnAutoStatus(const uint8_t* packet, uint32_t length, uint32_t word1, uint32_t word2);
  virtual int32_t GetSweepShift(int8_t* shift);
  virtual int32_t GetProtocolVersion(uint32_t* version);
  virtual uint32_t GetBufferSizeK();
  // Six values and 16 zero bytes.
  virtual int32_t GetDeviceInfo(uint32_t info[10]);
  virtual int32_t GetInfoBlock(uint32_t block[4]);
  // Horizontal and vertical step.
  virtual int32_t GetAlignment(uint8_t alignment[2]);
  virtual int32_t GetExtendedInfo(SCPExtendedInfo* info);
  virtual int32_t QueryStatus(uint32_t status[3]);
  virtual int32_t GetPageAlignment(uint8_t alignment[2]);
  virtual uint32_t GetProgress();
  virtual void SetProgress(uint32_t value);
  virtual int32_t StartPage();
  virtual int32_t EndPage();
  virtual int32_t Echo(uint32_t count, const uint8_t* bytes, uint32_t byte_count);
  virtual int32_t SendByteSetting(uint32_t value, uint8_t byte);
  virtual int32_t SendFourByteSetting(const uint8_t bytes[4]);
  virtual int32_t GetFlagInfo(uint8_t flags[7]);
  // Raw printer status: converted, then reported when a watched bit changed.
  virtual void HandleStatus(uint32_t raw1, uint32_t raw2, uint32_t value3);

  // One packet (or marker sequence) each.
  int32_t SendTimer();
  // The automatic power-off delay from the settings, when it is on.
  int32_t SendPowerOffTimer();
  int32_t SendStatusReporting(uint32_t a, uint32_t interval, uint32_t c);
  int32_t SendCancelSequence();
  int32_t SendEject();
  int32_t SendPageAbortCode(uint8_t value);
  int32_t SendPurge();
  int32_t SendFiller();
  int32_t SetMaintenanceLevel(uint32_t level);
  int32_t SendMarker(uint32_t value, uint8_t kind);
  int32_t SendModeParameters(const uint8_t bytes[12]);
  // Sends and keeps the steps, and stores them in the settings; 1.
  int32_t SetPenAlignment(int8_t horizontal, int8_t vertical);
  int32_t SendJobMode(uint16_t mode);
  // Index 0..6; -4 for another.
  int32_t SetOption(uint32_t index, uint8_t value);
  void WatchStatusBits(uint32_t mask1, uint32_t mask2);
  void UnwatchStatusBits(uint32_t mask1, uint32_t mask2);
  void SetStatusCallback(SCPStatusCallback callback, void* context);

  // The two internal status words of a raw status.
  void ConvertStatus(uint32_t raw1, uint32_t raw2, uint32_t* word1, uint32_t* word2) const;

  uint32_t status_mask1() const { return mask1_; }
  uint32_t status_mask2() const { return mask2_; }
  uint32_t status_word1() const { return word1_; }
  uint32_t status_word2() const { return word2_; }
  uint8_t job_number() const { return job_number_; }
  uint16_t pages_sent() const { return pages_sent_; }
  uint16_t pages_done() const { return pages_done_; }
  bool attached() const { return attached_ != 0; }
  bool job_started() const { return job_started_ != 0; }

 protected:
  // A packet in the command buffer, and sending it once built (a packet
  // that did not fit is not sent).
  SCPPacket NewPacket() { return SCPMakePacket(command_, kSCPProtocolBufferSize); }
  int32_t SendPacket(const SCPPacket& packet, int32_t built);
  int32_t WriteMarkerData(uint32_t value);
  // Calls the status callback when a watched bit of either word changed,
  // then keeps the words (word 2 without the page-notice bits).
  void Report(uint32_t word1, uint32_t word2);
  int32_t BaseStartJob();
  // One page more sent; reported as started.
  int32_t NoticePageStarted();
  // The settings' alignment steps (256 + step each).
  void ReadStoredAlignment(uint8_t alignment[2]);

  IOManBase* link_;
  uint32_t mask1_ = 0;
  uint32_t mask2_ = 0;
  uint8_t command_[kSCPProtocolBufferSize] = {};
  uint8_t reply_[kSCPProtocolBufferSize] = {};
  uint32_t reply_length_ = 0;
  SCPStatusCallback callback_ = nullptr;
  void* callback_context_ = nullptr;
  uint16_t pages_sent_ = 0;
  uint16_t pages_done_ = 0;
  uint32_t progress_ = 0;
  uint8_t job_number_ = 0;
  int32_t attached_ = 0;
  int32_t job_started_ = 0;
  int32_t query_busy_ = 0;
  int32_t replaying_ = 0;
  uint32_t word1_ = 0;
  uint32_t word2_ = 0;
  int32_t device_info_cached_ = 0;
  uint32_t device_info_[10] = {};
  int32_t alignment_cached_ = 0;
  uint8_t alignment_[2] = {};
  int32_t mode_parameters_stored_ = 0;
  uint8_t mode_parameters_[12] = {};
  uint8_t option_values_[7] = {};
};

// Links that only write: what cannot be asked is answered with zeros, as
// the base does.
class PRNCORE_API SCPWriteOnlyProtocol : public SCPProtocol {
 public:
  explicit SCPWriteOnlyProtocol(IOManBase* link) : SCPProtocol(link) {}
  int32_t StartJob() override;
  void OnAutoStatus(const uint8_t*, uint32_t, uint32_t, uint32_t) override {}
  uint32_t GetBufferSizeK() override { return 480; }
  int32_t GetAlignment(uint8_t alignment[2]) override;
  int32_t StartPage() override;
  int32_t EndPage() override;

 protected:
  // Timer, job start, job mode (low byte 1, the given high byte), job-start
  // marker.
  int32_t StartJobWithMode(uint8_t high);
};

// Write-only links that deliver unsolicited status.
class PRNCORE_API SCPStatusProtocol : public SCPWriteOnlyProtocol {
 public:
  explicit SCPStatusProtocol(IOManBase* link) : SCPWriteOnlyProtocol(link) {}
  int32_t Attach() override;
  int32_t Detach() override;
  int32_t StartJob() override;
  void OnAutoStatus(const uint8_t* packet, uint32_t length, uint32_t word1, uint32_t word2) override;
};

// Links that answer queries.
class PRNCORE_API SCPReplyProtocol : public SCPProtocol {
 public:
  explicit SCPReplyProtocol(IOManBase* link) : SCPProtocol(link) {}
  int32_t Attach() override;
  int32_t Detach() override;
  int32_t StartJob() override;
  int32_t GetSweepShift(int8_t* shift) override;
  int32_t GetProtocolVersion(uint32_t* version) override;
  uint32_t GetBufferSizeK() override;
  int32_t GetDeviceInfo(uint32_t info[10]) override;
  int32_t GetInfoBlock(uint32_t block[4]) override;
  int32_t GetAlignment(uint8_t alignment[2]) override;
  int32_t GetExtendedInfo(SCPExtendedInfo* info) override;
  int32_t QueryStatus(uint32_t status[3]) override;
  int32_t GetPageAlignment(uint8_t alignment[2]) override;
  int32_t StartPage() override;
  int32_t EndPage() override;
  int32_t Echo(uint32_t count, const uint8_t* bytes, uint32_t byte_count) override;
  int32_t SendByteSetting(uint32_t value, uint8_t byte) override;
  int32_t SendFourByteSetting(const uint8_t bytes[4]) override;
  int32_t GetFlagInfo(uint8_t flags[7]) override;
  void HandleStatus(uint32_t raw1, uint32_t raw2, uint32_t value3) override;

 private:
  // One query: the values of the item reply of `kind` (or the version for
  // the 256 query). A query asked while another is under way is refused.
  int32_t Query(uint32_t item, int32_t kind, uint32_t* values);
  int32_t QueryVersion(uint32_t* version);
  // Sends the query (256 when `version`, else 392 for `item`) and takes the
  // reply into the reply buffer.
  int32_t Ask(uint32_t item, bool version);
};

// The status callback that the reply and status variants install in the
// link; `context` is the protocol object.
PRNCORE_API void SCPAutoStatCB(void* context, const uint8_t* packet, uint32_t length, uint32_t word1, uint32_t word2);
