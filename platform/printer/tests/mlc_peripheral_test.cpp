// The printer's side of the MLC link, fed hand-built host packets.
#include "platform/printer/mlc_peripheral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using printer::kMlcPrintSocket;
using printer::kMlcStatusSocket;

// A packet: host socket, peripheral socket, length, credit, control 0.
Bytes Pkt(uint8_t hsid, uint8_t psid, Bytes payload, uint8_t credit = 0) {
  const size_t n = payload.size() + 6;
  // Sized first and filled: gcc 12 misreads an insert after a braced list
  // as a copy past the list's end.
  Bytes p(n);
  const uint8_t head[6] = {hsid, psid, uint8_t(n >> 8), uint8_t(n), credit, 0};
  std::copy(std::begin(head), std::end(head), p.begin());
  std::copy(payload.begin(), payload.end(), p.begin() + 6);
  return p;
}
Bytes Cmd(Bytes payload) { return Pkt(0, 0, std::move(payload)); }
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Mlc : public ::testing::Test {
 protected:
  Mlc() : printer_([this](std::span<const uint8_t> b) { wire_.insert(wire_.end(), b.begin(), b.end()); }) {
    printer_.SetSocketData([this](uint8_t psid, std::span<const uint8_t> b) {
      received_[psid].insert(received_[psid].end(), b.begin(), b.end());
      return psid == kMlcStatusSocket ? Bytes{'O', 'K'} : Bytes{};
    });
  }
  // What the printer answers to one host packet.
  Bytes Host(const Bytes& packet) {
    wire_.clear();
    printer_.Take(packet);
    return wire_;
  }
  void Up() {
    ASSERT_EQ(Host(Cmd({0x00, 3})), Cmd({0x80, 0, 3}));
  }
  void Open(uint8_t hsid, uint8_t psid, uint16_t credits) {
    ASSERT_EQ(Host(Cmd({0x07, psid, 0x10, 0x0C, 0x04, 0x06, 1}))[6], 0x87);
    ASSERT_EQ(Host(Cmd({0x01, hsid, psid, uint8_t(credits >> 8), uint8_t(credits)}))[7], 0);
  }

  Bytes wire_;
  std::map<uint8_t, Bytes> received_;
  printer::MlcPeripheral printer_;
};

TEST_F(Mlc, AChannelIsOpenedConfiguredCreditedFedAndClosed) {
  Up();
  EXPECT_TRUE(printer_.initialised());
  // The host asks 4108/1030 bytes; the print socket takes its own sizes.
  printer_.sockets()[0].to_printer_size = 2054;
  EXPECT_EQ(Host(Cmd({0x07, kMlcPrintSocket, 0x10, 0x0C, 0x04, 0x06, 1})),
            Cmd({0x87, 0, 0x08, 0x06, 0x04, 0x06, 1}));
  EXPECT_EQ(Host(Cmd({0x01, 0x81, kMlcPrintSocket, 0, 2})), Cmd({0x81, 0, 0, 8}));
  EXPECT_EQ(printer_.ChannelOf(kMlcPrintSocket), 0x81);
  EXPECT_EQ(printer_.CreditsOf(kMlcPrintSocket).to_printer, 8u);
  EXPECT_EQ(printer_.CreditsOf(kMlcPrintSocket).to_host, 2u);

  // Stream data reaches the socket; the credit byte adds to the printer's.
  EXPECT_EQ(Host(Pkt(0x81, kMlcPrintSocket, {'$', 1, 0, 0}, 3)), Bytes{});
  EXPECT_EQ(received_[kMlcPrintSocket], (Bytes{'$', 1, 0, 0}));
  EXPECT_EQ(printer_.CreditsOf(kMlcPrintSocket).to_printer, 7u);
  EXPECT_EQ(printer_.CreditsOf(kMlcPrintSocket).to_host, 5u);
  // A header alone is ignored, credit byte included.
  EXPECT_EQ(Host(Pkt(0x81, kMlcPrintSocket, {}, 9)), Bytes{});
  EXPECT_EQ(printer_.CreditsOf(kMlcPrintSocket).to_host, 5u);

  EXPECT_EQ(Host(Cmd({0x03, 0x81, kMlcPrintSocket, 0, 4})), Cmd({0x83, 0}));
  EXPECT_EQ(printer_.CreditsOf(kMlcPrintSocket).to_host, 9u);
  // A credit request gets back what the consumed packets freed.
  EXPECT_EQ(Host(Cmd({0x04, 0x81, kMlcPrintSocket, 0xFF, 0xFF})), Cmd({0x84, 0, 0, 1}));
  EXPECT_EQ(Host(Cmd({0x04, 0x81, kMlcPrintSocket, 0xFF, 0xFF})), Cmd({0x84, 0, 0, 0}));
  // Credit for another socket on an open host socket: result 3, no reset.
  EXPECT_EQ(Host(Cmd({0x03, 0x81, kMlcStatusSocket, 0, 1})), Cmd({0x83, 3}));
  EXPECT_TRUE(printer_.initialised());

  EXPECT_EQ(Host(Cmd({0x02, 0x81, kMlcPrintSocket})), Cmd({0x82, 0}));
  EXPECT_EQ(printer_.ChannelOf(kMlcPrintSocket), 0);
  EXPECT_EQ(Host(Cmd({0x08})), Cmd({0x88, 0}));
  EXPECT_TRUE(printer_.exited());
  EXPECT_FALSE(printer_.initialised());
  // Every packet both ways is in the log, in order.
  ASSERT_GE(printer_.log().size(), 2u);
  EXPECT_EQ(printer_.log().front(), (printer::MlcLogEntry{true, Cmd({0x00, 3})}));
  EXPECT_EQ(printer_.log().back(), (printer::MlcLogEntry{false, Cmd({0x88, 0})}));
}

TEST_F(Mlc, MalformedHostPacketsGetTheirError) {
  struct Case {
    std::string name;
    bool up;
    Bytes packet;
    uint8_t error;
  };
  const Case cases[] = {
      {"length below the header", true, {0, 0, 0, 5, 0, 0}, 0},
      {"command payload over 64 bytes", true, Cmd(Bytes(65, 0x03)), 0},
      {"command of the wrong length", true, Cmd({0x00, 3, 0}), 0},
      {"command before INIT", false, Cmd({0x01, 0x81, kMlcPrintSocket, 0, 1}), 4},
      {"data for an unknown host socket", true, Pkt(0x85, kMlcPrintSocket, {1}), 7},
      {"data for a mismatched pair", true, Pkt(0x81, kMlcStatusSocket, {1}), 7},
      {"data over the configured size", true, Pkt(0x81, kMlcPrintSocket, Bytes(4103, 0)), 5},
      {"credit past 0xFFFF", true, Cmd({0x03, 0x81, kMlcPrintSocket, 0xFF, 0xFF}), 3},
      {"credit for a host socket not open", true, Cmd({0x03, 0x85, kMlcPrintSocket, 0, 1}), 7},
      {"a reply nobody awaits", true, Cmd({0x83, 0}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    printer::MlcPeripheral printer([&](std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); });
    if (c.up) {
      printer.Take(Cmd({0x00, 3}));
      printer.Take(Cmd({0x07, kMlcPrintSocket, 0x10, 0x0C, 0x04, 0x06, 1}));
      printer.Take(Cmd({0x01, 0x81, kMlcPrintSocket, 0, 1}));
    }
    out.clear();
    printer.Take(c.packet);
    EXPECT_EQ(out, Cmd({0x7F, c.error}));
    EXPECT_FALSE(printer.initialised());  // the printer's side is reset
    EXPECT_EQ(printer.ChannelOf(kMlcPrintSocket), 0);
  }
}

TEST_F(Mlc, DataWithoutCreditAndUnknownCommands) {
  Up();
  printer_.sockets()[0].room = 1;
  Open(0x81, kMlcPrintSocket, 0);
  EXPECT_EQ(Host(Pkt(0x81, kMlcPrintSocket, {1})), Bytes{});
  EXPECT_EQ(Host(Pkt(0x81, kMlcPrintSocket, {2})), Cmd({0x7F, 1}));
  Up();
  EXPECT_EQ(Host(Cmd({0x0A, 1})), Cmd({0x8A, 0xFF}));
  EXPECT_TRUE(printer_.initialised());
}

TEST_F(Mlc, PacketsArriveInPiecesAndATruncatedHeaderWaits) {
  const Bytes init = Cmd({0x00, 3});
  for (uint8_t b : init) {
    EXPECT_FALSE(printer_.initialised());
    printer_.Take(std::span<const uint8_t>(&b, 1));
  }
  EXPECT_TRUE(printer_.initialised());
  EXPECT_EQ(Host({0, 0, 0}), Bytes{});
  EXPECT_EQ(Host({0x0B, 0, 0}), Bytes{});  // header whole, payload not yet
  EXPECT_EQ(Host({0x01, 0x81}), Bytes{});
  EXPECT_EQ(Host({kMlcPrintSocket, 0, 1}), Cmd({0x81, 0, 0, 8}));
}

// A host write the port cut: the host goes on from the first byte not
// taken, or sends the stream packet again whole, perhaps cut again; either
// way the printer takes the packet once, and the packet after it. Commands
// always go on.
TEST_F(Mlc, ACutPacketGoesOnOrComesAgainWhole) {
  const Bytes packet = Pkt(0x81, kMlcPrintSocket, Bytes(20, 'd'));
  const Bytes next = Pkt(0x81, kMlcPrintSocket, {'n'});
  const Bytes credit = Cmd({0x03, 0x81, kMlcPrintSocket, 0, 1});
  auto part = [](const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); };
  struct Case {
    const char* name;
    std::vector<Bytes> writes;  // each but the last cut by the port
    Bytes last;
  };
  const Case cases[] = {
      {"goes on", {part(packet, 0, 10)}, Cat(part(packet, 10, 26), next)},
      {"again whole", {part(packet, 0, 10)}, Cat(packet, next)},
      {"cut in its header, again whole", {part(packet, 0, 3)}, Cat(packet, next)},
      {"again, cut again, whole", {part(packet, 0, 10), part(packet, 0, 4), part(packet, 0, 12)}, Cat(packet, next)},
      {"again in pieces, whole", {part(packet, 0, 10)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer_.Restart();
    Up();
    Open(0x81, kMlcPrintSocket, 0);
    received_.clear();
    for (const Bytes& w : c.writes) {
      printer_.Take(w);
      printer_.HostWriteCut();
    }
    if (c.last.empty()) {
      // The start over arrives a few bytes at a time.
      const Bytes rest = Cat(packet, next);
      for (size_t at = 0; at < rest.size(); at += 3)
        printer_.Take(part(rest, at, std::min(rest.size(), at + 3)));
    } else {
      printer_.Take(c.last);
    }
    EXPECT_EQ(received_[kMlcPrintSocket], Cat(Bytes(20, 'd'), {'n'}));
    EXPECT_TRUE(printer_.faults().empty());
  }
  // A cut command goes on, even where its next bytes look like its start.
  wire_.clear();
  printer_.Take(part(credit, 0, 1));
  printer_.HostWriteCut();
  printer_.Take(part(credit, 1, 11));
  EXPECT_EQ(wire_, Cmd({0x83, 0}));
}

TEST_F(Mlc, StatusMessagesAreAnsweredAgainstTheHostsCredit) {
  Up();
  Open(0x82, kMlcStatusSocket, 0);
  EXPECT_EQ(printer_.CreditsOf(kMlcStatusSocket).to_printer, 1u);
  // No credit to the host yet: the answer waits.
  EXPECT_EQ(Host(Pkt(0x82, kMlcStatusSocket, {'?'}, 0)), Bytes{});
  EXPECT_EQ(received_[kMlcStatusSocket], Bytes{'?'});
  // The host's credit releases it, carrying credit for the next query.
  EXPECT_EQ(Host(Cmd({0x03, 0x82, kMlcStatusSocket, 0, 1})),
            Cat(Cmd({0x83, 0}), Pkt(0x82, kMlcStatusSocket, {'O', 'K'}, 1)));
  // A message that brings its own credit is answered at once.
  EXPECT_EQ(Host(Pkt(0x82, kMlcStatusSocket, {'?'}, 1)), Pkt(0x82, kMlcStatusSocket, {'O', 'K'}, 1));
}

TEST_F(Mlc, ScriptedRefusalsLateRepliesAndWrongLengths) {
  Up();
  printer_.script().refuse_config = {kMlcPrintSocket};
  EXPECT_EQ(Host(Cmd({0x07, kMlcPrintSocket, 0x10, 0x0C, 0x04, 0x06, 1})), Cmd({0x87, 1, 0, 0, 0, 0, 1}));
  printer_.script().refuse_open = {kMlcPrintSocket};
  EXPECT_EQ(Host(Cmd({0x01, 0x81, kMlcPrintSocket, 0, 1})), Cmd({0x81, 1, 0, 0}));
  // Unknown sockets are refused the same way.
  EXPECT_EQ(Host(Cmd({0x01, 0x81, 0x33, 0, 1})), Cmd({0x81, 1, 0, 0}));

  printer_.script().hold_replies = true;
  EXPECT_EQ(Host(Cmd({0x01, 0x82, kMlcStatusSocket, 0, 1})), Bytes{});
  printer_.script().hold_replies = false;
  wire_.clear();
  printer_.ReleaseReplies();
  EXPECT_EQ(wire_, Cmd({0x81, 0, 0, 1}));

  printer_.script().pad_next_reply = 1;
  EXPECT_EQ(Host(Cmd({0x03, 0x82, kMlcStatusSocket, 0, 1})), Cmd({0x83, 0, 0}));
  EXPECT_EQ(Host(Cmd({0x03, 0x82, kMlcStatusSocket, 0, 1})), Cmd({0x83, 0}));
}

TEST_F(Mlc, TheHostsErrorResetsAndThePrintersCommandsAwaitReplies) {
  Up();
  Open(0x81, kMlcPrintSocket, 1);
  EXPECT_EQ(Host(Cmd({0x7F, 6})), Bytes{});
  EXPECT_FALSE(printer_.initialised());
  EXPECT_EQ(printer_.ChannelOf(kMlcPrintSocket), 0);
  EXPECT_EQ(Host(Cmd({0x01, 0x81, kMlcPrintSocket, 0, 1})), Cmd({0x7F, 4}));

  Up();
  wire_.clear();
  printer_.SendCommand(Bytes{0x05, 0x81, kMlcPrintSocket, 0, 1});  // MLC_DEBIT
  EXPECT_EQ(wire_, Cmd({0x05, 0x81, kMlcPrintSocket, 0, 1}));
  EXPECT_EQ(Host(Cmd({0x86, 1, 0, 0})), Bytes{});
  EXPECT_EQ(Host(Cmd({0x86, 1, 0, 0})), Cmd({0x7F, 2}));
  // Raw bytes go out as they are.
  Up();
  wire_.clear();
  printer_.SendRaw(Bytes{0, 0, 0});
  printer_.SendData(0x85, 9, Bytes{1, 2}, 0xFF);
  EXPECT_EQ(wire_, Cat({0, 0, 0}, Pkt(0x85, 9, {1, 2}, 0xFF)));
}

}  // namespace
