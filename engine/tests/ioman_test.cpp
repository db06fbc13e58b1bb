/*
 * Drives an IOMan channel over a RecordingPath and checks the frames, statuses and events that
 * result. Make gives the path to the channel but keeps a raw pointer to it, so a test can script
 * its answers before the channel opens it or change them later. What the path sees goes into a
 * shared log that outlives the channel, and Frames parses the logged stream from its start, so
 * frame counts grow over a whole test. Message boxes are caught in a global list that is emptied
 * before each test.
 */
#include "engine/ioman.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/device/scp_packet.h"
#include "engine/tests/recording_path.h"
#include "engine/tests/test_bytes.h"
#include "platform/printer/command_stream.h"
#include "platform/win/message_box.h"

namespace {

using engine_test::Bytes;
using engine_test::Hex;
using engine_test::PathLog;
using engine_test::RecordingPath;
using printer::FrameType;

// Message boxes shown, by caption and text.
std::vector<std::u16string> g_boxes;
// Answers at once as if OK had been pressed, so no test waits for a user.
int32_t RecordBox(uint32_t, const char16_t* text, const char16_t* caption, uint32_t) {
  g_boxes.push_back(std::u16string(caption) + u": " + text);
  return win::kIdOk;
}

// The builder gets a buffer of full size and leaves its end in position; cutting there gives the
// exact packet length that SendCommand must be told.
Bytes Packet(const std::function<int32_t(SCPPacket*)>& build) {
  Bytes b(kSCPProtocolBufferSize);
  SCPPacket p = SCPMakePacket(b.data(), kSCPProtocolBufferSize);
  EXPECT_EQ(build(&p), 0);
  b.resize(p.position);
  return b;
}

// Since 7 is odd, 256 bytes pass before the values repeat, so a lost, doubled or shifted piece
// shows in a comparison. Seed 1 gives 1, 8, 15 and so on.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// Gives its chunks one per call, done with the last.
struct Chunks {
  std::vector<Bytes> chunks;
  size_t next = 0;
  uint32_t claim = 0;  // a count to report instead of the chunk's own (0: none)
  // Each call copies one chunk, which must fit the channel's buffer, and reports done together
  // with the last one rather than in an extra empty call.
  static void Produce(void* context, uint8_t* buffer, uint32_t size, uint32_t* written, IOContinuation* next_out,
                      int32_t* done) {
    auto* self = static_cast<Chunks*>(context);
    EXPECT_EQ(size, kIOProducerBufferSize);
    EXPECT_EQ(next_out, nullptr) << "the channel runs no continuations";
    // A call after done would run past the list, and at() throws then instead of reading beyond
    // it.
    const Bytes& c = self->chunks.at(self->next++);
    std::copy(c.begin(), c.end(), buffer);
    *written = self->claim != 0 ? self->claim : static_cast<uint32_t>(c.size());
    *done = self->next == self->chunks.size() ? 1 : 0;
  }
};

class IOManTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    win::SetMessageBoxHandler(RecordBox);
  }
  void TearDown() override { win::SetMessageBoxHandler(nullptr); }

  // The returned channel owns the path, so path_ must not be used once that channel is gone.
  std::unique_ptr<IOMan> Make(const std::function<void(RecordingPath&)>& setup = {}) {
    auto path = std::make_unique<RecordingPath>(log);
    path_ = path.get();
    // Runs before the constructor, which already opens the path, so scripted answers hold from the
    // first call.
    if (setup) setup(*path);
    bool ok = false;
    auto io = std::make_unique<IOMan>(std::move(path), job(), &ok);
    EXPECT_TRUE(ok);
    return io;
  }

  // The stream as the printer reads it; fails the test when it is malformed.
  std::vector<printer::StreamItem> Frames() {
    const auto r = printer::ReadCommandStream(log->stream.data(), log->stream.size());
    EXPECT_TRUE(r.ok()) << r.message;
    return r.items;
  }

  // Only the address counts: it is compared with what the path was given, and there is no
  // DeviceContext behind it to read.
  DeviceContext* job() { return reinterpret_cast<DeviceContext*>(&job_storage_); }

  // Held by the fixture as well as by the path, so closes and events can be checked after the
  // channel is deleted.
  std::shared_ptr<PathLog> log = std::make_shared<PathLog>();
  RecordingPath* path_ = nullptr;

 private:
  alignas(8) unsigned char job_storage_[8] = {};
};

TEST_F(IOManTest, EveryBufferReachesThePrinterAsOneExactFrame) {
  auto io = Make();
  const Bytes query = Packet(SCPBuildVersionQuery);
  const Bytes data = Pattern(300, 1);
  // A full buffer, an empty chunk and a short one: the boundary sizes a producer can report.
  Chunks chunks{{Pattern(kIOProducerBufferSize, 2), {}, Pattern(100, 3)}};

  EXPECT_EQ(io->WriteData(data.data(), static_cast<uint32_t>(data.size())), 0);
  EXPECT_EQ(io->SendCommand(query.data(), static_cast<uint32_t>(query.size())), 0);
  EXPECT_EQ(io->WriteData(nullptr, 0), 0);
  EXPECT_EQ(io->WriteFromProducer(Chunks::Produce, &chunks), 0);
  EXPECT_EQ(chunks.next, 3u);

  const auto frames = Frames();
  // One data frame, one command, one empty data frame and three from the producer.
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0].type, FrameType::Data);
  EXPECT_EQ(frames[0].data, data);
  EXPECT_EQ(frames[1].type, FrameType::Command);
  EXPECT_EQ(frames[1].command.code, kSCPVersionQuery);
  // The first frame takes 4 header bytes and 300 of data, so the header of the command starts at
  // offset 304.
  EXPECT_EQ(Bytes(log->stream.begin() + 304, log->stream.begin() + 308), Hex("24 01 00 10"));
  EXPECT_TRUE(frames[2].data.empty());
  EXPECT_EQ(frames[3].data, chunks.chunks[0]);
  EXPECT_EQ(frames[4].type, FrameType::Data) << "a chunk of 0 bytes still gets its header";
  EXPECT_TRUE(frames[4].data.empty());
  EXPECT_EQ(frames[5].data, chunks.chunks[2]);
  for (DeviceContext* c : log->contexts) EXPECT_EQ(c, job()) << "the path checks the job's cancellation";
}

TEST_F(IOManTest, ProducerDoneAtOnceGivesOneFrame) {
  auto io = Make();
  Chunks one{{Pattern(10, 4)}};
  EXPECT_EQ(io->WriteFromProducer(Chunks::Produce, &one), 0);
  EXPECT_EQ(Frames().size(), 1u);
  // No producer is no error, but nothing is sent either, not even an empty frame.
  EXPECT_EQ(io->WriteFromProducer(nullptr, nullptr), 0);
  EXPECT_EQ(Frames().size(), 1u);

  // A producer that claims more than the buffer holds is refused.
  Chunks liar{{Pattern(10, 5)}};
  // One byte over the limit. The count is checked before the header goes out, so the number of
  // frames stays at 1.
  liar.claim = kIOProducerBufferSize + 1;
  EXPECT_EQ(io->WriteFromProducer(Chunks::Produce, &liar), kIOBadCount);
  EXPECT_EQ(Frames().size(), 1u);
}

TEST_F(IOManTest, APathThatTakesPiecesGetsTheRestUntilAllIsWritten) {
  // At 1000 bytes a call, the 20000 bytes need at least 20 writes, yet they must stay one frame
  // under one header.
  auto io = Make([](RecordingPath& p) { p.max_take = 1000; });
  const Bytes data = Pattern(20000, 3);
  const Bytes query = Packet(SCPBuildVersionQuery);
  EXPECT_EQ(io->WriteData(data.data(), 20000), 0);
  EXPECT_EQ(io->SendCommand(query.data(), static_cast<uint32_t>(query.size())), 0);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].data, data);
  EXPECT_TRUE(g_boxes.empty());

  // A path that takes nothing is not asked forever.
  path_->max_take = 0;
  // Zero bytes taken without an error status must end the loop with a failure.
  EXPECT_EQ(io->WriteData(data.data(), 10), kIOCommandFailed);
}

TEST_F(IOManTest, RefusesWhatOneFrameCannotCarry) {
  auto io = Make();
  // One byte more than a frame may carry.
  const Bytes big(kIOMaxFramePayload + 1, 0);
  EXPECT_EQ(io->WriteData(big.data(), static_cast<uint32_t>(big.size())), kIOBadCount);
  EXPECT_EQ(io->SendCommand(big.data(), static_cast<uint32_t>(big.size())), kIOBadCount);
  EXPECT_EQ(io->WriteData(nullptr, 5), kIOBadCount);
  // The refusal comes before any header; a header without its payload would make the printer take
  // the next frame for data.
  EXPECT_TRUE(log->stream.empty());
}

TEST_F(IOManTest, ClosedPathAnswers1108AndTheCommandGuardIsReleased) {
  auto io = Make();
  const Bytes query = Packet(SCPBuildVersionQuery);
  Chunks chunks{{Pattern(4, 1)}};
  EXPECT_EQ(io->ClosePath(), 0);
  EXPECT_EQ(io->WriteData(query.data(), 4), kIONoPath);
  EXPECT_EQ(io->SendCommand(query.data(), static_cast<uint32_t>(query.size())), kIONoPath);
  EXPECT_EQ(io->WriteFromProducer(Chunks::Produce, &chunks), kIONoPath);
  EXPECT_EQ(io->SendDataAbortable(query.data(), 4), kIONoPath);

  EXPECT_EQ(io->OpenPath(job()), 0);
  // The first open was made by the constructor.
  EXPECT_EQ(log->opens, 2);
  // A command dropped by the guard answers 0 as well, as CommandSentFromInsideACommandIsDropped
  // shows, so only the frame count proves that this one went out.
  EXPECT_EQ(io->SendCommand(query.data(), static_cast<uint32_t>(query.size())), 0);
  ASSERT_EQ(Frames().size(), 1u) << "a failed command must not leave later ones dropped";
}

TEST_F(IOManTest, RefusedCommandHeaderSendsNoPacket) {
  // The first write of a command is its header; only that call is refused, so the second attempt
  // below succeeds.
  auto io = Make([](RecordingPath& p) { p.answer = [](int call) { return call == 1 ? -1101 : 0; }; });
  const Bytes query = Packet(SCPBuildVersionQuery);
  // The path's own -1101 is not passed on: a command reports kIOCommandFailed for it.
  EXPECT_EQ(io->SendCommand(query.data(), static_cast<uint32_t>(query.size())), kIOCommandFailed);
  EXPECT_TRUE(log->stream.empty());
  // An ordinary write error is not a cancellation and leaves the channel usable.
  EXPECT_FALSE(io->IsAborted());
  EXPECT_EQ(io->SendCommand(query.data(), static_cast<uint32_t>(query.size())), 0);
  EXPECT_EQ(Frames().size(), 1u);
}

TEST_F(IOManTest, CancelledWriteAbortsTheChannelUntilReopened) {
  // The path answers -6 from its third write on: the payload of the second
  // frame.
  auto io = Make([](RecordingPath& p) { p.answer = [](int call) { return call == 3 ? kIOCancelled : 0; }; });
  const Bytes data = Pattern(40, 1);
  // The cancellation is answered for a single call, so whatever is held back afterwards is held
  // back by the channel's own aborted state, not by the path.
  EXPECT_EQ(io->WriteData(data.data(), 40), 0);
  EXPECT_EQ(io->WriteData(data.data(), 40), kIOCancelled);
  EXPECT_TRUE(io->IsAborted());

  Chunks chunks{{Pattern(4, 1)}};
  // The status is 0 although nothing was sent; a caller has to ask IsAborted to learn of it.
  EXPECT_EQ(io->WriteFromProducer(Chunks::Produce, &chunks), 0);
  EXPECT_EQ(chunks.next, 0u) << "the producer is not called on an aborted channel";
  EXPECT_EQ(io->SendDataAbortable(data.data(), 40), kIOCancelled);

  // Reopening clears the aborted state, even though ClosePath was not called first.
  EXPECT_EQ(io->OpenPath(job()), 0);
  EXPECT_FALSE(io->IsAborted());
  // The same chunks serve again because the aborted call consumed none of them.
  EXPECT_EQ(io->WriteFromProducer(Chunks::Produce, &chunks), 0);
  EXPECT_EQ(chunks.next, 1u);
  EXPECT_EQ(io->SendDataAbortable(data.data(), 40), 0);

  // Abort sets the same state without a cancelled write, and it stops abortable sends but not
  // WriteData.
  io->Abort();
  EXPECT_EQ(io->SendDataAbortable(data.data(), 40), kIOCancelled);
  EXPECT_EQ(io->WriteData(data.data(), 40), 0) << "plain writes still go out";
}

TEST_F(IOManTest, CancelOnAFrameHeaderAbortsToo) {
  auto io = Make([](RecordingPath& p) { p.answer = [](int call) { return call == 1 ? kIOCancelled : 0; }; });
  const Bytes query = Packet(SCPBuildVersionQuery);
  // Where WriteData returns kIOCancelled itself, a command hides it behind kIOCommandFailed, so
  // IsAborted is the way to tell a cancellation from a refused write.
  EXPECT_EQ(io->SendCommand(query.data(), static_cast<uint32_t>(query.size())), kIOCommandFailed);
  EXPECT_TRUE(io->IsAborted());
}

// A window procedure run while a command is being written (the cancellation
// check pumps messages) sends a command of its own: it is dropped.
TEST_F(IOManTest, CommandSentFromInsideACommandIsDropped) {
  // Filled in after Make returns, since the channel does not exist yet when the setup runs; the
  // hook first needs it at the first write.
  IOMan* channel = nullptr;
  // Stands for "not sent yet". The hook runs at every write, and this lets only the first one send
  // the inner command.
  int32_t nested = -99;
  const Bytes purge = Packet(SCPBuildPurge);
  auto io = Make([&](RecordingPath& p) {
    p.on_write = [&] {
      if (nested == -99) nested = channel->SendCommand(purge.data(), static_cast<uint32_t>(purge.size()));
    };
  });
  channel = io.get();
  const Bytes query = Packet(SCPBuildVersionQuery);
  EXPECT_EQ(io->SendCommand(query.data(), static_cast<uint32_t>(query.size())), 0);
  // The sender of the dropped command is told 0, as if it had gone out.
  EXPECT_EQ(nested, 0);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].command.code, kSCPVersionQuery);
}

TEST_F(IOManTest, WriteOnlyChannelRefusesReplies) {
  auto io = Make();
  EXPECT_EQ(io->SupportsReplies(), 0);
  EXPECT_EQ(io->IsWriteOnly(), 1);
  EXPECT_EQ(io->SupportsStatusReports(), 0);
  EXPECT_EQ(io->IsWritePending(), 0);
  EXPECT_EQ(io->CheckAsynch(), 0);
  const Bytes query = Packet(SCPBuildVersionQuery);
  uint8_t reply[kSCPProtocolBufferSize];
  // Starts at a value other than 0, to show that the refusal itself clears it.
  uint32_t reply_length = 99;
  EXPECT_EQ(io->SendCommandWithReply(query.data(), static_cast<uint32_t>(query.size()), reply, sizeof reply,
                                     &reply_length),
            kIOCommandFailed);
  EXPECT_EQ(reply_length, 0u);
  EXPECT_TRUE(log->stream.empty());
  // Reports success but still shows a box, so the list below holds one entry from the reply call
  // and one from here, in that order.
  EXPECT_EQ(io->DoWork(), 0);
  EXPECT_EQ(g_boxes, (std::vector<std::u16string>{u"IOMan SendCommand: with reply case", u"IOMan DoWork: invalid case"}));
}

struct StatusSeen {
  int calls = 0;
  // The starting values differ from what a disconnect delivers, so each check proves that the
  // callback really stored its argument. This address is never read through.
  const uint8_t* packet = reinterpret_cast<const uint8_t*>(1);
  uint32_t length = 99, word1 = 0, word2 = 99;
  static void Callback(void* context, const uint8_t* packet, uint32_t length, uint32_t word1, uint32_t word2) {
    auto* self = static_cast<StatusSeen*>(context);
    ++self->calls;
    self->packet = packet;
    self->length = length;
    self->word1 = word1;
    self->word2 = word2;
  }
};

TEST_F(IOManTest, DisconnectReachesTheStatusCallbackUntilItIsCleared) {
  auto io = Make();
  StatusSeen seen;
  // Without a callback set, a disconnect must pass quietly; the count of 1 below shows it is not
  // delivered late either.
  io->IODisconnectDetected();
  EXPECT_EQ(io->SetStatusCallback(StatusSeen::Callback, &seen), 0);
  io->IODisconnectDetected();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.packet, nullptr);
  EXPECT_EQ(seen.length, 0u);
  EXPECT_EQ(seen.word1, 0x8000000u);
  EXPECT_EQ(seen.word2, 0u);
  EXPECT_EQ(io->ClearStatusCallback(), 0);
  io->IODisconnectDetected();
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(IOManTest, DeletingClosesTheOpenPathAndReportsAFailedClose) {
  {
    // Closing will fail, but only when the scope ends and the channel is deleted.
    auto io = Make([](RecordingPath& p) { p.close_status = kDCPPortInUse; });
    const Bytes data = Pattern(10, 1);
    EXPECT_EQ(io->WriteData(data.data(), 10), 0);
  }
  EXPECT_EQ(log->closes, 1);
  EXPECT_EQ(log->events, (std::vector<EVENT_TYPE>{kEventPortInUse})) << "the failed close raised its event";

  // A fresh log, so that the close and the event counted above do not mix with those of the next
  // channel.
  log = std::make_shared<PathLog>();
  { auto io = Make(); io->ClosePath(); }
  EXPECT_EQ(log->closes, 1) << "a closed path is not closed again";
  EXPECT_TRUE(log->events.empty());

  bool ok = true;
  // A null path is reported through ok, which starts as true to show it is written. The object can
  // still be called and answers kIONoPath.
  IOMan without(nullptr, nullptr, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(without.WriteData("x", 1), kIONoPath);
  EXPECT_EQ(without.OpenPath(nullptr), kIONoPath);
}

}  // namespace
