#include "engine/device/sweep_sender.h"

#include "engine/device/sweep_record.h"

SweepSender::SweepSender(const Setup& s)
    : store_(s.store),
      layout_(s.layout),
      protocol_(s.protocol),
      io_(s.io),
      estimator_(s.estimator),
      format_(s.format),
      media_class_(s.media_class),
      quality_(s.quality),
      x_resolution_(s.x_resolution) {}

SweepSender::~SweepSender() = default;
int32_t SweepSender::AddSweep(std::unique_ptr<SweepRecord>) { return 1; }
void SweepSender::Produce(uint8_t*, uint32_t, uint32_t* written, int32_t* done, IOContinuation*) {
  *written = 0;
  *done = 1;
}
void SweepSender::PageStart(int32_t) {}
void SweepSender::PageEnd() {}
void SweepSender::Abort() { aborted_ = 1; }
