#include "engine/device/dencap.h"

#include <cstring>

DeviceEncapsulator::~DeviceEncapsulator() = default;

int32_t DeviceEncapsulator::SetEncapsulatorOptions(uint32_t value) {
  if (value >= 256) return kDEErrOptions;
  options_ = value;
  return 0;
}

int32_t DeviceEncapsulator::PickAndKick(DeviceContext*) { return 0; }
int32_t DeviceEncapsulator::UseIO(uint32_t, DeviceContext*) { return 0; }
void DeviceEncapsulator::FreeIO() {}
uint16_t DeviceEncapsulator::GetIOUseCount() { return 0; }
int32_t DeviceEncapsulator::GetFwVersion(char*) { return 0; }
uint32_t DeviceEncapsulator::GetBufferSize(uint32_t*) { return 0; }
int32_t DeviceEncapsulator::SendData(const uint8_t*, uint32_t) { return 0; }
int32_t DeviceEncapsulator::EchoData(const uint8_t*, uint32_t) { return 0; }
int32_t DeviceEncapsulator::PageScanComplete(DeviceContext*, PUBLICPAGEDATA*) { return 0; }

void DeviceEncapsulator::SetJobInfo(const char* text) {
  ClearJobInfo();
  if (text) std::memcpy(jobInfo_, text, strnlen(text, sizeof jobInfo_ - 1));
}

void DeviceEncapsulator::ClearJobInfo() { std::memset(jobInfo_, 0, sizeof jobInfo_); }
