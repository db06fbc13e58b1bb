// Port modes with their capability checks and fall-backs, the escapes, the
// digital-filter start sequence and the registry values, seen in the
// device's request log.
#include <gtest/gtest.h>

#include <cstring>

#include "io/portlink/port_modes.h"
#include "io/portlink/vcomm_exports.h"
#include "platform/parport/device.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/registry.h"

namespace {

using testing_support::RootTest;
using Bytes = std::vector<uint8_t>;

// The requests of the log as (code, bytes in, answer).
struct Seen {
  uint32_t code;
  Bytes in;
  bool ok;
  bool operator==(const Seen&) const = default;
};
// Drops log entries of other kinds, such as writes, so that the comparison covers requests and
// their order only.
std::vector<Seen> Requests(const par::Device& d) {
  std::vector<Seen> out;
  for (const auto& e : d.Log())
    if (e.kind == par::LogEntry::kRequest) out.push_back({e.code, e.in, e.ok});
  return out;
}

// Spelled as numbers so that a change to the named request codes makes these tests fail.
constexpr uint32_t kCaps = 0x1600D4, kIn = 0x1600C8, kOut = 0x1600CC;

class PortModes : public RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    device_ = std::make_unique<par::Device>("LPT1");
    // The value -1 opens with modes 4 and 2 and leaves CurrentBidiMode unwritten.
    h_ = VCOMM_OpenCommW(u"LPT1", -1);
    ASSERT_NE(h_, 0u);
    // The open sends capability and mode requests of its own, which must not show up in a test's
    // log.
    device_->ClearLog();
  }
  void TearDown() override {
    // The handle is closed while its device still exists.
    VCOMM_CloseComm(h_);
    device_.reset();
    RootTest::TearDown();
  }
  std::unique_ptr<par::Device> device_;
  uint32_t h_ = 0;
};

// Runs each mode change against a device with chosen capabilities and refusals, then compares both
// the result and the exact requests. The capability request before each attempt is part of what is
// checked.
TEST_F(PortModes, ModesFallBackAsTheirTablesSay) {
  struct Case {
    const char* what;
    bool output;
    uint32_t mode;
    // 0x305 is 0x200 + 0x100 + 0x4 + 0x1, which satisfies every mask in both tables; the other
    // values leave bits out.
    uint32_t caps;
    // Modes the device turns down although the capability word may allow them. This is what starts
    // a fall-back.
    std::set<uint8_t> refused;
    int result;
    // In the third case mode 10 has no mask and is sent, but its fall-back 4 needs 0x1, which
    // 0x100 lacks. The list therefore ends with a capability request and no second set request.
    std::vector<Seen> requests;
  } cases[] = {
      {"output 11, then 6, then 8", true, 11, 0x305, {11, 6}, 1,
       {{kCaps, {}, true}, {kOut, {11}, false}, {kCaps, {}, true}, {kOut, {6}, false}, {kCaps, {}, true},
        {kOut, {8}, true}}},
      {"input 8 without 0x4", false, 8, 0x301, {}, 0, {{kCaps, {}, true}}},
      {"input 10 unchecked, then 4", false, 10, 0x100, {10}, 0, {{kCaps, {}, true}, {kIn, {10}, false}, {kCaps, {}, true}}},
      {"input 10 falls back to 4", false, 10, 0x101, {10}, 1,
       {{kCaps, {}, true}, {kIn, {10}, false}, {kCaps, {}, true}, {kIn, {4}, true}}},
      {"output 2 refused: nothing left", true, 2, 0x305, {2}, 0, {{kCaps, {}, true}, {kOut, {2}, false}}},
      {"a mask of 0", true, 8, 0, {}, 0, {{kCaps, {}, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    device_->Configure([&](par::Device::Settings& s) {
      s.capabilities = c.caps;
      // Every mode is accepted again before this case's refusals are taken out, so no case depends
      // on the one before.
      s.input_modes = s.output_modes = {2, 4, 6, 8, 10, 11};
      for (uint8_t m : c.refused) (c.output ? s.output_modes : s.input_modes).erase(m);
    });
    device_->ClearLog();
    const int result = c.output ? portlink::CVSetOutputMode(h_, c.mode) : portlink::CVSetInputMode(h_, c.mode);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Requests(*device_), c.requests);
  }
  // Only the first case gets an output mode accepted, and that is 8; the later output cases fail
  // and must leave it alone.
  EXPECT_EQ(device_->settings().output_mode, 8);
}

TEST_F(PortModes, EscapesAnswerAsTheirTableSays) {
  device_->SetDeviceId(std::string(38, 'D'));  // 40 bytes with the length
  // One byte more than the largest length used below, as escape 18 writes a NUL after the data.
  uint8_t id[257];
  // The fill value makes untouched bytes stand out from those zeroed or written.
  std::memset(id, 0xCC, sizeof id);
  uint32_t length = 256;
  ASSERT_EQ(VCOMM_EscapeCommFunction(h_, 18, &length, id), 1);
  EXPECT_EQ(length, 40u);
  // The first two bytes hold the total length, high byte first: 0 and 40 for 38 characters plus
  // the two length bytes.
  EXPECT_EQ(id[0], 0);
  EXPECT_EQ(id[1], 40);
  EXPECT_EQ(id[39], 'D');
  EXPECT_EQ(id[40], 0);
  EXPECT_EQ(id[256], 0xCC);  // nothing past the caller's length
  // The whole length is read; the NUL goes into the byte after it.
  length = 8;
  ASSERT_EQ(VCOMM_EscapeCommFunction(h_, 18, &length, id), 1);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(id[7], 'D');
  EXPECT_EQ(id[8], 0);
  device_->SetDeviceId(std::string(254, 'E'));  // 256 bytes with the length
  std::memset(id, 0xCC, sizeof id);
  length = 256;
  ASSERT_EQ(VCOMM_EscapeCommFunction(h_, 18, &length, id), 1);
  EXPECT_EQ(length, 256u);
  EXPECT_EQ(id[255], 'E');
  EXPECT_EQ(id[256], 0);
  // A length of 0 succeeds with a count of 0 and the NUL in the one byte.
  std::memset(id, 0xCC, sizeof id);
  length = 0;
  ASSERT_EQ(VCOMM_EscapeCommFunction(h_, 18, &length, id), 1);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(id[0], 0);
  EXPECT_EQ(id[1], 0xCC);

  device_->ClearLog();
  // None of these calls may reach the device: 19 lacks an output buffer, 14 and 24 are not
  // handled, 3 is answered directly, and the last has a zero handle.
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 19, nullptr, nullptr), 0);
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 14, nullptr, nullptr), 0);
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 24, nullptr, nullptr), 0);
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 3, nullptr, nullptr), 1);  // a serial escape: nothing to do
  EXPECT_EQ(VCOMM_EscapeCommFunction(0, 23, nullptr, nullptr), 0);
  EXPECT_TRUE(device_->Log().empty());

  uint8_t address = 'M';
  uint32_t mode = 0x108;  // the low byte goes
  uint8_t modes[8];
  uint32_t caps = 0;
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 17, &address, nullptr), 1);
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 15, &mode, nullptr), 1);
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 19, nullptr, &caps), 1);
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 20, nullptr, modes), 1);
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 23, nullptr, nullptr), 1);
  uint32_t type = 0;
  // The type comes from the name alone, so this call adds no request to the expected list.
  EXPECT_EQ(VCOMM_EscapeCommFunction(h_, 22, const_cast<char*>("COM2"), &type), 1);
  EXPECT_EQ(type, 2u);
  const std::vector<Seen> expected{{0x1600D0, {'M'}, true}, {kIn, {8}, true}, {kCaps, {}, true},
                                   {0x1600D8, {}, true},     {0x1600E0, {}, true}};
  EXPECT_EQ(Requests(*device_), expected);
  // This test leaves the device's settings alone, so 0x305 is its default capability word.
  EXPECT_EQ(caps, 0x305u);
  // The first half holds input mode 8, set by escape 15 above; the second holds output mode 2 from
  // the fixture's open.
  EXPECT_EQ(modes[0], 8);
  EXPECT_EQ(modes[4], 2);
}

TEST(FilterStartSequence, IsTheFortyFiveBytesInOrder) {
  const auto s = portlink::FilterStartSequence();
  const std::string text(s.begin(), s.end());
  // The length 10 is given because the text contains NULs. The four parts are 10, 17, 8 and 10
  // bytes long.
  const std::string expected = std::string("\x1b&i5W\x07\x01\x00\x00\x01", 10) + "\x1b!-o0000000600.0M" +
                               "\x1b!-o-01M" + std::string("\x1b&i5W\x07\x01\x00\x00\x02", 10);
  EXPECT_EQ(text, expected);
}

constexpr char16_t kKey[] = u"System\\CurrentControlSet\\Control\\Print\\Monitors\\CVK4 Language Monitor\\Ports\\LPT1:";

TEST_F(RootTest, RegistryValuesAreCreatedOnceAndTheFilterSequenceComesBeforeTheCallersModes) {
  EXPECT_EQ(VCOMM_InitializeRegistryValues(nullptr), 0);
  EXPECT_EQ(VCOMM_InitializeRegistryValues(u""), 0);
  ASSERT_EQ(VCOMM_InitializeRegistryValues(kKey), 1);
  EXPECT_EQ(win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", kKey, u"DigitalFilterEnable"), win::RegValue::Number(0));
  EXPECT_EQ(win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", kKey, u"CurrentBidiMode"), win::RegValue::Number(1));
  ASSERT_EQ(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", kKey, u"DigitalFilterEnable", win::RegValue::Number(1)),
            win::Status::Ok);
  ASSERT_EQ(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", kKey, u"CurrentBidiMode", win::RegValue::Number(7)),
            win::Status::Ok);
  // This second call also loads the filter setting of 1 into the process, which the open below
  // depends on.
  ASSERT_EQ(VCOMM_InitializeRegistryValues(kKey), 1);  // reads, writes nothing
  EXPECT_EQ(win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", kKey, u"CurrentBidiMode"), win::RegValue::Number(7));

  par::Device device("LPT2");
  const uint32_t h = VCOMM_OpenCommW(u"LPT2", 1);
  ASSERT_NE(h, 0u);
  const auto log = device.Log();
  std::vector<Seen> requests;
  Bytes written;
  size_t requests_before_write = 0;
  for (const auto& e : log) {
    if (e.kind == par::LogEntry::kRequest) requests.push_back({e.code, e.in, e.ok});
    if (e.kind == par::LogEntry::kWrite) {
      // Collected across writes, so the check holds even if the sequence arrives in several
      // pieces.
      written.insert(written.end(), e.in.begin(), e.in.end());
      requests_before_write = requests.size();
    }
  }
  const auto sequence = portlink::FilterStartSequence();
  EXPECT_EQ(written, Bytes(sequence.begin(), sequence.end()));
  // Each of the two modes takes a capability request and a set request, giving 4 before the write.
  EXPECT_EQ(requests_before_write, 4u);  // modes 4 and 2 first
  // The first four requests prepare the filter; the other four set the caller's modes 4 and 8.
  const std::vector<Seen> expected{{kCaps, {}, true}, {kIn, {4}, true}, {kCaps, {}, true}, {kOut, {2}, true},
                                   {kCaps, {}, true}, {kIn, {4}, true}, {kCaps, {}, true}, {kOut, {8}, true}};
  EXPECT_EQ(requests, expected);
  // A bidirectional open notes 1.
  EXPECT_EQ(win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", kKey, u"CurrentBidiMode"), win::RegValue::Number(1));
  VCOMM_CloseComm(h);
  // The filter setting stays with the process: switch it off for the tests after this one.
  win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", kKey, u"DigitalFilterEnable", win::RegValue::Number(0));
  // Changing the registry alone is not enough: this call copies the 0 into the process's setting.
  ASSERT_EQ(VCOMM_InitializeRegistryValues(kKey), 1);
}

// The key path is remembered in a field of 260 characters with its
// terminator: 259 characters are kept whole, a longer path is cut there.
TEST_F(RootTest, TheRegistryKeyPathKeepsUpTo259Characters) {
  const std::u16string base = u"Software\\Brevant\\";
  // Initializing creates this value, so its presence shows which key path was really used.
  auto filter_value = [](const std::u16string& key) {
    return win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", key, u"DigitalFilterEnable").has_value();
  };
  // Padded to exactly 259 characters, the longest path kept whole.
  const std::u16string whole = base + std::u16string(259 - base.size(), u'a');
  ASSERT_EQ(VCOMM_InitializeRegistryValues(whole.c_str()), 1);
  EXPECT_TRUE(filter_value(whole));
  const std::u16string longer = base + std::u16string(260 - base.size(), u'b');
  // A path of 260 characters still succeeds; its values land under the first 259, and the full
  // path gets none.
  ASSERT_EQ(VCOMM_InitializeRegistryValues(longer.c_str()), 1);
  EXPECT_TRUE(filter_value(longer.substr(0, 259)));
  EXPECT_FALSE(filter_value(longer));
}

}  // namespace
