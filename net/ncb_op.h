#pragma once
// NetBIOS operations: each prepares its own NCB for the agent, which hands
// it to the adapter; none of them calls NetBIOS itself.
#include <cstdint>

#include "platform/netbios/netbios.h"

// A NetBIOS name: 16 characters padded with blanks, then a NUL.
struct NcbName {
  char text[17] = {};

  // Blanks, then the characters of the text up to its first NUL or 16.
  void Set(const char* name);
  // The 16 characters of a name field (not NUL-terminated).
  void SetField(const uint8_t* field);
  bool operator==(const NcbName& other) const;
};
static_assert(sizeof(NcbName) == 17);

// Name types of AddName.
enum NameType : int { kUniqueName = 1, kGroupName = 2 };

class NcbOp {
 public:
  NcbOp() = default;
  // Destroying an operation resets it.
  virtual ~NcbOp();
  // Member-wise: name number, LANA, both names and the asynchronous flag;
  // never the NCB.
  NcbOp& operator=(const NcbOp& other);
  NcbOp(const NcbOp&) = delete;

  // When a name was added, prepares (does not submit) an asynchronous
  // DELETE NAME for it; then forgets LANA, name number and the
  // asynchronous flag.
  virtual void Reset();
  virtual int OnComplete() = 0;
  virtual bool AddName(const char* name, int type, int async, uint8_t lana) = 0;
  virtual bool Call(const char* remote) = 0;
  virtual bool Listen(const char* remote) = 0;
  virtual uint8_t DatagramSend(uint8_t* buffer, uint16_t length, int mode) = 0;
  virtual uint8_t DatagramReceive(uint8_t* buffer, uint16_t length, int mode) = 0;
  virtual bool Cancel() = 0;

  // ncb_cmd_cplt when the last datagram command was asynchronous, else
  // ncb_retcode.
  uint8_t ResultCode() const;
  uint8_t* Buffer() const { return ncb.ncb_buffer; }
  uint16_t Length() const { return ncb.ncb_length; }
  NcbName RemoteName() const { return remote_name; }
  NcbName LocalName() const { return local_name; }

  nb::NCB ncb{};
  uint8_t name_number = 0;  // given when the local name was added; 0 = none
  uint8_t lana = 0;
  NcbName remote_name;  // call name of CALL and LISTEN, destination of datagrams
  NcbName local_name;   // the name AddName adds and Reset deletes
  uint32_t async = 0;   // 1 when the last datagram command is asynchronous
};

class NcbPeerOp : public NcbOp {
 public:
  NcbPeerOp() { remote_name.Set(""), local_name.Set(""); }
  NcbPeerOp& operator=(const NcbPeerOp& other) = default;

  // A CALL or LISTEN that succeeded keeps its call name as the remote
  // name; an ADD GROUP NAME that succeeded keeps its number and name; a
  // failure resets the operation. Answers 1.
  int OnComplete() override;
  // type kUniqueName (ADD NAME) or kGroupName (ADD GROUP NAME); any other
  // type leaves the command 0 and answers false, last error 87.
  bool AddName(const char* name, int type, int async, uint8_t lana) override;
  bool Call(const char* remote) override;
  bool Listen(const char* remote) override;
  // mode 1 is asynchronous. Answer the prepared return code.
  uint8_t DatagramSend(uint8_t* buffer, uint16_t length, int mode) override;
  uint8_t DatagramReceive(uint8_t* buffer, uint16_t length, int mode) override;
  bool Cancel() override { return true; }
  virtual bool IsBusy() { return false; }

 private:
  bool Session(uint8_t command, const char* remote);
  uint8_t Datagram(uint8_t command, uint8_t* buffer, uint16_t length, int mode);
};

// A synchronous RESET of the LANA for 12 sessions and 12 names; answers its
// return code.
uint8_t NcbReset(uint8_t lana);
