// The path selector against the simulated printer on LPT1.
#include <gtest/gtest.h>

#include "io/chanlink/tests/chanlink_fixture.h"
#include "io/iopaths/iopaths_exports.h"
#include "platform/win/text.h"

namespace {

using namespace chanlink_test;

TEST(IniWord, IsHexTextOfTwoBytesLowByteFirst) {
  struct Row {
    const char16_t* text;
    uint16_t value;
  };
  const Row rows[] = {{u"0100", 1},      {u"0200", 2},       {u"0001", 0x100}, {u"FFff", 0xFFFF},
                      {u"", 0},          {u"0000", 0},       {u"1", 0x10},     {u"12345678", 0x3412}};
  for (const Row& r : rows) EXPECT_EQ(iopaths::DecodeIniWord(r.text), r.value) << win::ToUtf8(r.text);
}

class PathTest : public ChanlinkTest {
 protected:
  void Watcher(const char16_t* section, const char16_t* key, const char16_t* value) {
    win::ProfileSet(win::ProfilePath(u"WATCHER.INI"), section, key, value);
  }
  IoPathPort Port(uint8_t index = 0) {
    IoPathPort p{};
    p.channel_type = 1;
    p.psid = 2;
    p.port = index;
    return p;
  }
};

TEST_F(PathTest, BidiAndCableTestChooseTheChannelPath) {
  Watcher(u"Common", u"Bidi", u"0100");
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  IoPathPort p = Port();
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  EXPECT_EQ(t.size, 24u);
  EXPECT_EQ(p.path_kind, 1);
  EXPECT_EQ(std::u16string(p.model), u"CV Simulated Series");
  EXPECT_EQ(p.handle, 0x80u);
  const Bytes job(5000, 0);
  uint32_t count = 0;
  EXPECT_EQ(t.write(&p, job.data(), static_cast<uint16_t>(job.size()), &count), 1);
  EXPECT_EQ(count, job.size());
  EXPECT_EQ(t.map_error(5), 0);
  EXPECT_EQ(t.close(&p), 1);
  EXPECT_EQ(p.handle, 0u);
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
}

TEST_F(PathTest, WithoutBidiThePlainPortIsUsed) {
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  IoPathPort p = Port();
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  EXPECT_EQ(p.path_kind, 0);
  EXPECT_NE(p.handle, 0u);
  const Bytes bytes(100, 0);
  uint32_t count = 0;
  EXPECT_EQ(t.write(&p, bytes.data(), 100, &count), 1);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(t.close(&p), 1);
}

TEST_F(PathTest, NoDeviceIdAndNoMonitorValueOpenNothing) {
  IoPathPort p = Port(1);  // nothing serves LPT2
  IoPathTable t{};
  EXPECT_EQ(StartupPath(&p, &t), 0);
  EXPECT_EQ(p.handle, 0u);
  EXPECT_EQ(StartupPath(nullptr, &t), 0);
}

}  // namespace

namespace {

class ModelTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    printer_.reset();
  }
  void Serve(const std::string& id) {
    printer::PortPrinter::Options options;
    options.live.out = root() / "pages";
    options.device_id = id;
    printer_ = std::make_unique<printer::PortPrinter>(*device_, options);
  }
};

TEST_F(ModelTest, TheLastModelFieldWinsAndLongModelsAreCut) {
  std::u16string model;
  Serve("MFG:X;MODEL:First;CMD:MLC;MDL:Second;");
  ASSERT_TRUE(iopaths::ReadDeviceModel(u"LPT1", &model));
  EXPECT_EQ(model, u"Second");
  Serve("MFG:X;mdl:lower;");
  EXPECT_FALSE(iopaths::ReadDeviceModel(u"LPT1", &model));
  Serve("MFG:X;MDL:" + std::string(70, 'M') + ";");
  IoPathPort p{};
  p.channel_type = 1;
  p.psid = 2;
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  EXPECT_EQ(std::u16string(p.model).size(), 63u);
  EXPECT_EQ(std::u16string(p.model).substr(0, 4), u"CV M");
  t.close(&p);
}

}  // namespace
