#pragma once
// What the halftoning tests share: configurations built from a few dye
// sets, and a fixture that runs the library's routines in this process on
// a world of their own, with the library's tables or with tables a test
// makes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comsvc/cs_module.h"
#include "engine/common/cv_routines.h"
#include "halftone/dotscrn.h"
#include "halftone/ht_tables.h"
#include "halftone/ht_world.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
#include "platform/win/module.h"
#include "platform/win/resource_file.h"
#include "platform/win/root.h"

namespace ht_test {

inline THTDye Dye(int32_t kind, uint16_t levels, uint16_t x, uint16_t y) { return THTDye{kind, levels, x, y, {}}; }

// A configuration with its own dye array.
struct Config {
  THTDye dyes[6] = {};
  THTConfiguration c = {};

  Config() { c.dyes = dyes; }
  Config(const Config& o) : c(o.c) {
    std::memcpy(dyes, o.dyes, sizeof dyes);
    c.dyes = dyes;
  }
  Config& operator=(const Config& o) {
    std::memcpy(dyes, o.dyes, sizeof dyes);
    c = o.c;
    c.dyes = dyes;
    return *this;
  }
  THTConfiguration* operator->() { return &c; }
  THTConfiguration* get() { return &c; }
};

// Black and cyan at the given resolutions, magenta and yellow as cyan.
inline Config FourDyes(uint16_t kx, uint16_t ky, uint16_t cx, uint16_t cy, uint16_t levels = 2) {
  Config f;
  f.dyes[0] = Dye(kHTDyeKHigh, levels, kx, ky);
  f.dyes[1] = Dye(kHTDyeCHigh, levels, cx, cy);
  f.dyes[2] = Dye(kHTDyeMHigh, levels, cx, cy);
  f.dyes[3] = Dye(kHTDyeYHigh, levels, cx, cy);
  f->dyeCount = 4;
  f->inputFormat = kHTInputChunky;
  f->inputResX = f->inputResY = 300;
  f->maxInputWidth = 100;
  f->algorithm = kHTBayer;
  f->mediaType = kHTMediaPlain;
  f->productType = kHTBrannock;
  f->printQuality = kHTNormal;
  f->intensitySlider = kHTMiddle;
  return f;
}

inline Config OneDye(uint16_t x, uint16_t y, uint16_t levels = 2) {
  Config f = FourDyes(x, y, x, y, levels);
  f->dyeCount = 1;
  return f;
}

inline Config SixDyes(uint16_t kx, uint16_t ky, uint16_t cx, uint16_t cy) {
  Config f = FourDyes(kx, ky, cx, cy);
  f.dyes[4] = Dye(kHTDyeCLow, 2, cx, cy);
  f.dyes[5] = Dye(kHTDyeMLow, 2, cx, cy);
  f->dyeCount = 6;
  return f;
}

// The library's tables, read from the build.
inline std::unique_ptr<win::ResourceTable> BuiltTables() {
  std::unique_ptr<win::ResourceTable> t;
  win::ResourceTable::Load(testing_support::BuildDriversDir() / "dotscrn.res", &t);
  return t;
}

inline std::vector<uint8_t> BuiltTable(uint32_t id) {
  static const auto tables = BuiltTables();
  auto found = tables ? tables->Find(dotscrn::kTableType, id) : std::nullopt;
  return found ? std::vector<uint8_t>(found->begin(), found->end()) : std::vector<uint8_t>{};
}

class WorldTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    UseTables(u"DOTSCRN");
    ASSERT_EQ(HTInitWorld(&memory_, &world_, nullptr), kHTOk);
    ASSERT_EQ(HTStartJob(world_, nullptr), kHTOk);
  }
  void TearDown() override {
    HTEndJob(world_, nullptr);
    HTDeinitWorld(&memory_, nullptr);
    CVRecordModule(nullptr);
    win::Module::Free(module_);
    RootTest::TearDown();
  }

  // The routines compiled into the test read the tables of this module.
  void UseTables(const std::u16string& name) {
    CVRecordModule(nullptr);
    win::Module::Free(module_);
    module_ = nullptr;
    ASSERT_EQ(win::Module::Load(name, &module_), win::Status::Ok);
    CVRecordModule(module_);
  }

  // The library's tables with these replaced.
  void UseChangedTables(const std::map<uint32_t, std::vector<uint8_t>>& changes) {
    auto built = BuiltTables();
    ASSERT_TRUE(built);
    win::ResourceWriter changed;
    for (uint32_t id : built->Ids(dotscrn::kTableType)) {
      auto bytes = *built->Find(dotscrn::kTableType, id);
      changed.Add(dotscrn::kTableType, id, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    for (const auto& [id, bytes] : changes) changed.Add(dotscrn::kTableType, id, bytes);
    auto out = changed.Build();
    ASSERT_TRUE(win::Ok(win::WriteFileAtomic(win::DriversDir() / "tables.res", std::string(out.begin(), out.end()))));
    UseTables(u"TABLES");
  }

  // The bytes of a movable block of the world.
  std::vector<uint8_t> Block(CSMemObject block, size_t size) {
    void* p = nullptr;
    if (!block || CSLockMemory(block, &p) != kCSOk) return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size);
    CSUnlockMemory(block);
    return bytes;
  }

  const THTConfigHandles& handles() const { return world_->work.handles; }

  CSMemObject memory_ = nullptr;
  THTWorld* world_ = nullptr;
  win::Module* module_ = nullptr;
};

}  // namespace ht_test
