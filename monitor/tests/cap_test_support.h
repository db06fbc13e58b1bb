#pragma once
// Test support: a fixture with a fresh runtime root whose capability cache
// and message boxes are the test's own, and a byte-level builder for
// capability files written independently of the reader's own format code.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/vp_cap.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"

namespace captest {

namespace fs = std::filesystem;

// The message boxes shown since the test began, as the window layer logged
// them (each answered by the test's script or by its default button).
inline std::vector<ui::test::MessageBoxRecord> Boxes() { return ui::test::MessageBoxLog(); }

class CapTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    VPCapCacheEnd();
    ui::test::ClearScript();
  }
  void TearDown() override {
    VPCapCacheEnd();
    ui::test::ClearScript();
    RootTest::TearDown();
  }

  // Replaces a model's capability file in this root (the build's files are
  // linked in; the link is removed, never written through).
  void WriteDriverFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = root() / "drivers" / name;
    fs::remove(p);
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  VPCapabilities* Model(const char16_t* name) {
    VPCapabilities* caps = nullptr;
    EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, name, u""), 0) << "model request failed";
    return caps;
  }
};

// A capability file image: header, printer block and areas appended after.
class CapImage {
 public:
  static constexpr size_t kBlock = 52;

  CapImage() : b_(1596, 0) {
    Put16(0, 13);
    Put32(kBlock + 0, 0x87654321);
    Put32(kBlock + 1540, 0x12345678);
    Text(kBlock + 4, u"CV Brevant B87 Printer");
    Put32(kBlock + 224, 4);  // encapsulator kind
    Put32(kBlock + 240, 0);  // model index 0
  }

  void Put16(size_t at, uint16_t v) {
    b_[at] = uint8_t(v);
    b_[at + 1] = uint8_t(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[at + i] = uint8_t(v >> (8 * i));
  }
  void Text(size_t at, const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) Put16(at + 2 * i, s[i]);
  }
  void Block16(size_t at, uint16_t v) { Put16(kBlock + at, v); }
  void Block32(size_t at, uint32_t v) { Put32(kBlock + at, v); }

  // Appends bytes and answers their offset.
  uint16_t Append(const std::vector<uint8_t>& data) {
    size_t at = b_.size();
    b_.insert(b_.end(), data.begin(), data.end());
    return uint16_t(at);
  }

  // Paper records: id then twelve 16-bit values.
  void Papers(const std::vector<std::vector<uint16_t>>& records) {
    std::vector<uint8_t> data;
    for (const auto& r : records)
      for (uint16_t v : r) {
        data.push_back(uint8_t(v));
        data.push_back(uint8_t(v >> 8));
      }
    uint16_t at = Append(data);
    Put16(10, at);
    Put16(12, uint16_t(records.size()));
    Put16(14, uint16_t(data.size()));
  }

  // Media records: id, class, default quality code, flags, three codes.
  void Media(const std::vector<std::vector<uint32_t>>& records) {
    std::vector<uint8_t> data;
    for (const auto& r : records) {
      std::vector<uint8_t> rec(20, 0);
      rec[0] = uint8_t(r[0]), rec[1] = uint8_t(r[0] >> 8);
      rec[2] = uint8_t(r[1]), rec[3] = uint8_t(r[1] >> 8);
      rec[4] = uint8_t(r[2]), rec[5] = uint8_t(r[2] >> 8);
      rec[6] = uint8_t(r[3]);
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i) rec[8 + 4 * k + i] = uint8_t(r[4 + k] >> (8 * i));
      data.insert(data.end(), rec.begin(), rec.end());
    }
    uint16_t at = Append(data);
    Put32(16, at);
    Put16(20, uint16_t(data.size()));
  }

  // Print-mode data: `classes` classes of 27 records; each record's first
  // two bytes hold its own index, so a test sees which record was read.
  void PrintModes(size_t classes) {
    std::vector<uint8_t> data(classes * 27 * 134, 0);
    for (size_t i = 0; i < classes * 27; ++i) {
      data[i * 134] = uint8_t(i);
      data[i * 134 + 1] = uint8_t(i >> 8);
    }
    uint16_t at = Append(data);
    Put32(4, at);
    Put16(8, uint16_t(data.size()));
  }

  void Events(const std::vector<std::vector<uint32_t>>& records) {
    std::vector<uint8_t> data;
    for (const auto& r : records)
      for (uint32_t v : r)
        for (int i = 0; i < 4; ++i) data.push_back(uint8_t(v >> (8 * i)));
    uint16_t at = Append(data);
    Put16(22, at);
    Put16(24, uint16_t(records.size()));
    Put16(26, uint16_t(data.size()));
  }

  // The finished file: the length field set to the size.
  std::vector<uint8_t> Bytes() {
    Put16(2, uint16_t(b_.size()));
    return b_;
  }

 private:
  std::vector<uint8_t> b_;
};

}  // namespace captest
