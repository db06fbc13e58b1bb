#include "engine/device/scp_protocol.h"

int32_t SCPWriteOnlyProtocol::StartJobWithMode(uint8_t high) {
  int32_t result = SendTimer();
  BaseStartJob();
  const int32_t mode = SendJobMode(static_cast<uint16_t>(high << 8 | 1));
  const int32_t data = WriteMarkerData(kSCPMarkerJobStart);
  const int32_t marker = SendMarker(kSCPMarkerJobStart, 2);
  for (int32_t s : {mode, data, marker})
    if (result == 0 && s < 0) result = s;
  return result;
}

int32_t SCPWriteOnlyProtocol::StartJob() { return StartJobWithMode(1); }

// Nothing comes back on this link: the steps last set are in the settings.
int32_t SCPWriteOnlyProtocol::GetAlignment(uint8_t alignment[2]) {
  ReadStoredAlignment(alignment);
  return 0;
}

// Without a printer to say so, a page counts as started when it is begun and
// as done when it has been sent.
int32_t SCPWriteOnlyProtocol::StartPage() { return NoticePageStarted(); }

int32_t SCPWriteOnlyProtocol::EndPage() {
  progress_ = 0;
  Report(word1_, word2_ | kSCPPageDone);
  return 0;
}

int32_t SCPStatusProtocol::Attach() {
  attached_ = 1;
  return link_->SetStatusCallback(SCPAutoStatCB, this);
}

int32_t SCPStatusProtocol::Detach() {
  const int32_t status = link_->ClearStatusCallback();
  attached_ = 0;
  return status;
}

int32_t SCPStatusProtocol::StartJob() { return StartJobWithMode(0); }

void SCPStatusProtocol::OnAutoStatus(const uint8_t* packet, uint32_t length, uint32_t word1, uint32_t word2) {
  SCPProtocol::OnAutoStatus(packet, length, word1, word2);
}
