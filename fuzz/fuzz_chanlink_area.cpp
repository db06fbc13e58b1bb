// CHANLINK's shared records as another process may have left them: with
// the link up and two channels open on LPT1, one record (the port's, the
// global one, the channel and owner arrays, the socket list or a channel's
// record) holds any bytes; then this process reads, writes, asks and closes
// through the exports. Block handles are resolved only through the areas,
// nothing crashes, and no wait outlasts the input. Both areas (and this
// process's port table) are put back before the next input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/chanlink_port.h"
#include "platform/win/shared_section.h"
#include "platform/win/text.h"

namespace {

// An area's pages as they were: which were committed, and their bytes.
class Snapshot {
 public:
  explicit Snapshot(std::u16string_view name) : section_(win::SharedSection::OpenExisting(name)) {
    if (!section_) __builtin_trap();
    bytes_.assign(section_->data(), section_->data() + section_->size());
    for (size_t at = 0; at < section_->size(); at += kPage) committed_.push_back(section_->IsCommitted(at));
  }
  void Restore() const {
    for (size_t page = 0; page < committed_.size(); ++page) {
      const size_t at = page * kPage;
      if (!committed_[page]) {
        if (section_->IsCommitted(at)) section_->Decommit(at, kPage);
        continue;
      }
      if (!section_->IsCommitted(at)) section_->Commit(at, kPage);
      std::memcpy(section_->data() + at, bytes_.data() + at, kPage);
    }
  }

 private:
  static constexpr size_t kPage = win::SharedSection::kPageSize;
  std::unique_ptr<win::SharedSection> section_;
  std::vector<uint8_t> bytes_;
  std::vector<bool> committed_;
};

struct Region {
  uint8_t* at;
  size_t size;
};

// The block's bytes as this process sees them (the pointer stays valid:
// the areas stay mapped for the run).
uint8_t* BlockBytes(uint32_t block) {
  uint8_t* p = chanlink::LockMLCCheck(0, block);
  if (!p) __builtin_trap();
  chanlink::UnlockMLCCheck(0, block);
  return p;
}

struct Fixture {
  fuzz::Channels channels;
  std::vector<Region> regions;
  std::unique_ptr<Snapshot> global, port;
  chanlink::PortEntry table[chanlink::kPorts];

  Fixture() {
    fuzz::AttachChanlink("fuzz_chanlink_area_root");
    channels = fuzz::BringUp();
    if (!channels.print || !channels.status) __builtin_trap();
    chanlink::ProcessState& s = chanlink::State();
    chanlink::PerPortInfo& i = s.ports[0];
    regions = {
        {reinterpret_cast<uint8_t*>(&i), sizeof i},
        {reinterpret_cast<uint8_t*>(s.global), sizeof *s.global},
        {BlockBytes(i.hChanPtrArray), i.bChannelsAllocated * 4u},
        {BlockBytes(i.hOwnerArray), chanlink::kMaxSlots * 4u},
        {BlockBytes(i.hSocketInfoArray), i.bSocketInfoCount * sizeof(chanlink::SocketInfo)},
        {BlockBytes(chanlink::SlotBlock(0, channels.print & 0x7F)), sizeof(chanlink::StreamChannel)},
        {BlockBytes(chanlink::SlotBlock(0, channels.status & 0x7F)), sizeof(chanlink::MessageChannel)},
    };
    global = std::make_unique<Snapshot>(u"CHANLINK_MLCGlobal_");
    port = std::make_unique<Snapshot>(win::FromUtf8(chanlink::PortAreaName(0)));
    std::copy(std::begin(s.table), std::end(s.table), table);
  }
  void Restore() {
    global->Restore();
    port->Restore();
    std::copy(std::begin(table), std::end(table), chanlink::State().table);
    fuzz::EndInput();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  if (size < 2) return 0;
  const Region& r = f.regions[data[0] % f.regions.size()];
  std::memcpy(r.at, data + 2, std::min(size - 2, r.size));
  const uint8_t ops = data[1];

  const uint16_t handles[] = {f.channels.print, f.channels.status, uint16_t(0x80 | (ops & 0x7F))};
  char buffer[512];
  for (uint32_t psid : {uint32_t(printer::kMlcPrintSocket), uint32_t(printer::kMlcStatusSocket), uint32_t(ops)})
    MLCGetSocketInfo(0, psid, buffer, sizeof buffer);
  MLCGetDeviceId(0, buffer, sizeof buffer);
  uint32_t polls[3][2];  // processed and idle, of each poll type
  MLCRetrievePollStats(0, polls[0], polls[1], polls[2]);
  for (uint16_t h : handles) {
    MLCGetLastLinkError(0, h);
    MLCRead(h, buffer, sizeof buffer, 0, 0);
    MLCWrite(h, "page", 4, 0, 0);
  }
  MLCPollChannels2(0, ops % 3);
  MLCCloseChannel(handles[ops % 3]);
  f.Restore();
  return 0;
}
