// The library as its callers meet it: loaded by name, every entry point
// found under its names, the world, job and page states.
#include <gtest/gtest.h>

#include <string>

#include "halftone/tests/ht_fixture.h"

namespace {

using ht_test::FourDyes;

// Every test here loads the library by name and calls it through addresses looked up in the loaded
// module, so the exports themselves are under test. The tests share module_, and each one makes
// and frees its own world.
class Loaded : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_EQ(CSLoadLibrary(u"DOTSCRN.DLL", &module_), kCSOk);
  }
  void TearDown() override {
    CSFreeLibrary(module_);
    RootTest::TearDown();
  }
  // Fn must match the signature of the export exactly, because the cast checks nothing. A name
  // that is not found fails the test, but Entry still returns, since a fatal assertion cannot be
  // used in a function that returns a value.
  template <typename Fn>
  Fn Entry(const char* name) {
    void* p = nullptr;
    EXPECT_EQ(CSGetProcAddress(module_, name, &p), kCSOk) << name;
    return reinterpret_cast<Fn>(p);
  }
  CSModule module_ = nullptr;
};

TEST_F(Loaded, EveryEntryPointIsExportedWithItsTwin) {
  // The number after @ in a twin's name is the stdcall count of argument bytes, four for each
  // 32-bit argument: HTInitWorld takes three, hence @12.
  const std::pair<const char*, const char*> entries[] = {
      {"HTInitWorld", "_HTStdCallInitWorld@12"},
      {"HTSetHTCB", "_HTStdCallSetHTCB@12"},
      {"HTDeinitWorld", "_HTStdCallDeinitWorld@8"},
      {"HTStartJob", "_HTStdCallStartJob@8"},
      {"HTEndJob", "_HTStdCallEndJob@8"},
      {"HTStartPage", "_HTStdCallStartPage@8"},
      {"HTEndPage", "_HTStdCallEndPage@8"},
      {"HTFlushRasters", "_HTStdCallFlushRasters@8"},
      {"HTSetConfiguration", "_HTStdCallSetConfiguration@12"},
      {"HTHalfToneBand", "_HTStdCallHalfToneBand@12"},
      {"HTSkipWhiteSpace", "_HTStdCallSkipWhiteSpace@12"},
      {"HTSaveState", "_HTStdCallSaveState@8"},
      {"HTRestoreState", "_HTStdCallRestoreState@8"},
      {"HTMemoryReq", "_HTStdCallMemoryReq@12"},
  };
  for (auto [plain, twin] : entries) {
    void *a = nullptr, *b = nullptr;
    EXPECT_EQ(CSGetProcAddress(module_, plain, &a), kCSOk) << plain;
    EXPECT_EQ(CSGetProcAddress(module_, twin, &b), kCSOk) << twin;
    EXPECT_NE(a, b) << "the twin forwards, it is not the same entry";
  }
  // These names have no twin in the list, and only their presence is checked.
  for (const char* name : {"HTSetConfigurationZephra", "CVAllocMemory", "CVLoadResource", "CVPlaneSetDirty",
                           "CVPlaneMirror", "CVSystemArchitecture", "CVGetOSVersion", "CVIsError"}) {
    void* p = nullptr;
    EXPECT_EQ(CSGetProcAddress(module_, name, &p), kCSOk) << name;
  }
  // An unknown name must give this particular error, which shows that the successful lookups above
  // mean something.
  void* none = nullptr;
  EXPECT_EQ(CSGetProcAddress(module_, "HTNoSuchEntry", &none), kCSErrGetProcAddress);
}

TEST_F(Loaded, ExportsKeptForSixteenBitCallersAnswerFixedValues) {
  // Only the address of local matters: it is a non-null pointer that the converters must hand back
  // unchanged.
  int local = 0;
  for (const char* name : {"_Convert1616ChunkyPtrto032ChunkyPtr@4", "_Convert1616Index8Ptrto032Index8Ptr@4",
                           "_Convert1616RGB32Ptrto032RGB32Ptr@4", "_Convert1616Rasterto032RasterPtr@4",
                           "_Convert1616DyePtrto032DyePtr@4", "_Convert1616PlanePtrto032PlanePtr@4"})
    EXPECT_EQ(Entry<void* (*)(void*)>(name)(&local), &local) << name;
  EXPECT_EQ(Entry<int32_t (*)(uint32_t, void*)>("_TKHTCBSendRasterMayYield@8")(0, nullptr), 0);
  EXPECT_EQ(Entry<uint32_t (*)(uint32_t, uint32_t, void*)>("_TKHTCBGetIndexColor@12")(0, 7, nullptr), 0u);
  // The row and raster entries must answer an error even when given a usable pointer.
  for (const char* name : {"_TKHTCBGetInputRasterChunkyRow@12", "_TKHTCBGetInputRasterIndex8@12",
                           "_TKHTCBGetInputRaster32@12", "_TKHTCBGetCVRaster@12", "_TKHTCBSendCVRaster@12"})
    EXPECT_EQ(Entry<int32_t (*)(uint32_t, void*, void*)>(name)(0, &local, nullptr), kHTError) << name;
  // The world passed here is null, so these two have to answer without one.
  for (const char* name : {"_TKHTCBSaveData@16", "_TKHTCBRestoreData@16"})
    EXPECT_EQ(Entry<int32_t (*)(uint32_t, THTWorld*, uint32_t, void*)>(name)(0, nullptr, 0, nullptr), kHTError) << name;
}

// Callbacks that count their calls and check the context they are given.
struct Calls {
  int save = 0, restore = 0;
  void* context = nullptr;
};
// The one return value checks two things: -5 comes back only if the library passed the size of the
// whole world, and a wrong size shows up as -99 in the step table.
int32_t CountSave(THTWorld*, uint32_t size, void* context) {
  auto* calls = static_cast<Calls*>(context);
  ++calls->save;
  return size == sizeof(THTWorld) ? -5 : -99;
}
// 7 is neither success nor an error code used here, so seeing it in the step table shows that the
// callback's own answer is passed through.
int32_t CountRestore(THTWorld*, uint32_t, void* context) {
  ++static_cast<Calls*>(context)->restore;
  return 7;
}

TEST_F(Loaded, LifecycleFollowsTheStateTable) {
  auto init = Entry<HTInitWorldFn>("HTInitWorld");
  auto deinit = Entry<HTDeinitWorldFn>("_HTStdCallDeinitWorld@8");
  auto start_job = Entry<HTWorldFn>("HTStartJob");
  auto end_job = Entry<HTWorldFn>("HTEndJob");
  auto start_page = Entry<HTWorldFn>("HTStartPage");
  auto end_page = Entry<HTWorldFn>("HTEndPage");
  auto flush = Entry<HTWorldFn>("HTFlushRasters");
  auto save = Entry<HTWorldFn>("HTSaveState");
  auto restore = Entry<HTWorldFn>("_HTStdCallRestoreState@8");
  auto skip = Entry<HTRowsFn>("HTSkipWhiteSpace");
  auto set_htcb = Entry<HTSetHTCBFn>("HTSetHTCB");

  CSMemObject memory = nullptr;
  THTWorld* w = nullptr;
  ASSERT_EQ(init(&memory, &w, nullptr), kHTOk);
  ASSERT_TRUE(memory && w);
  EXPECT_EQ(w->context16, 0u);
  EXPECT_EQ(w->jobState, 0);
  ASSERT_TRUE(w->diagnostics);
  EXPECT_EQ(w->diagnostics->timingOn | w->diagnostics->captureOn | w->diagnostics->dumpOn, 0u);

  Calls calls;
  HTCBTABLE first{}, second{};
  first.SaveData = CountSave;
  second.SaveData = CountSave;
  second.RestoreData = CountRestore;
  ASSERT_EQ(set_htcb(w, &first, nullptr), kHTOk);
  ASSERT_EQ(set_htcb(w, &second, nullptr), kHTOk);  // the last table wins
  // The first table left RestoreData null, so this value can only have come from the second.
  EXPECT_EQ(w->callbacks.RestoreData, CountRestore);

  // One call with the answer expected from it and the job and page states expected after it.
  struct Step {
    const char* what;
    HTWorldFn call;
    int32_t answer;
    int32_t job, page;
  };
  // The steps run on one world and each starts from the state the last one left, so their order
  // matters. An open job or page reads 2 and a closed one 0, and a refused call changes neither:
  // starting a job twice answers kHTError and leaves 2, 0. The last step opens a page again for
  // the checks after the loop.
  const Step steps[] = {
      {"page before job", start_page, kHTError, 0, 0},
      {"end page without page", end_page, kHTError, 0, 0},
      {"flush without job", flush, kHTOk, 0, 0},
      {"start job", start_job, kHTOk, 2, 0},
      {"start job again", start_job, kHTError, 2, 0},
      {"save without page", save, kHTError, 2, 0},
      {"end page without page", end_page, kHTError, 2, 0},
      {"start page", start_page, kHTOk, 2, 2},
      {"start page again", start_page, kHTError, 2, 2},
      {"flush in page", flush, kHTOk, 2, 2},
      {"save in page", save, -5, 2, 2},
      {"restore in page", restore, 7, 2, 2},
      {"end page", end_page, kHTOk, 2, 0},
      {"start page", start_page, kHTOk, 2, 2},
  };
  for (const Step& s : steps) {
    // The counters go in as the context of every call, which is how the two callbacks reach them.
    EXPECT_EQ(s.call(w, &calls), s.answer) << s.what;
    EXPECT_EQ(w->jobState, s.job) << s.what;
    EXPECT_EQ(w->pageState, s.page) << s.what;
  }
  EXPECT_EQ(calls.save, 1);  // never called without a page
  EXPECT_EQ(calls.restore, 1);
  // No band has been halftoned since the last step opened the page.
  EXPECT_EQ(w->firstBandOfPage, 1);

  // Skipping no rows is accepted and adds nothing, so the page row ends at 0 + 12 = 12.
  EXPECT_EQ(skip(w, 0, nullptr), kHTOk);
  EXPECT_EQ(skip(w, 12, nullptr), kHTOk);
  EXPECT_EQ(w->work.pageRow, 12u);

  // Ending the job leaves the page state alone and frees the diagnostics.
  EXPECT_EQ(end_job(w, nullptr), kHTOk);
  EXPECT_EQ(w->jobState, 0);
  EXPECT_EQ(w->pageState, 2);
  EXPECT_EQ(w->diagnostics, nullptr);
  EXPECT_EQ(end_job(w, nullptr), kHTError);
  EXPECT_EQ(flush(w, nullptr), kHTOk);
  // The page state is still 2 here, and freeing the world must succeed all the same.
  EXPECT_EQ(deinit(&memory, nullptr), kHTOk);
  EXPECT_EQ(CSValidMemory(memory), 0);
}

TEST_F(Loaded, EndingAJobThatNeverStartedStillFreesTheDiagnostics) {
  CSMemObject memory = nullptr;
  THTWorld* w = nullptr;
  ASSERT_EQ(Entry<HTInitWorldFn>("_HTStdCallInitWorld@12")(&memory, &w, nullptr), kHTOk);
  // The handle is copied first because the diagnostics, and the handle stored in them, are gone
  // once the job is ended.
  CSMemObject diagnostics = w->diagnostics->self;
  EXPECT_EQ(CSValidMemory(diagnostics), 1);
  EXPECT_EQ(Entry<HTWorldFn>("_HTStdCallEndJob@8")(w, nullptr), kHTError);
  EXPECT_EQ(CSValidMemory(diagnostics), 0);
  EXPECT_EQ(Entry<HTDeinitWorldFn>("HTDeinitWorld")(&memory, nullptr), kHTOk);
}

TEST_F(Loaded, BadArgumentsAreRefusedNotFollowed) {
  auto init = Entry<HTInitWorldFn>("HTInitWorld");
  CSMemObject memory = nullptr;
  EXPECT_EQ(init(&memory, nullptr, nullptr), kHTError);
  EXPECT_EQ(Entry<HTWorldFn>("HTStartJob")(nullptr, nullptr), kHTError);
  EXPECT_EQ(Entry<HTSetConfigurationFn>("HTSetConfiguration")(nullptr, nullptr, nullptr), kHTError);
  EXPECT_EQ(Entry<HTMemoryReqFn>("HTMemoryReq")(nullptr, nullptr, nullptr), kHTError);
  // Unlike the null pointers above, this is a valid address holding a null handle. Any negative
  // answer will do.
  CSMemObject stale = nullptr;
  EXPECT_LT(Entry<HTDeinitWorldFn>("HTDeinitWorld")(&stale, nullptr), 0);
}

// A configuration applied through the loaded library finds the library's
// own tables.
TEST_F(Loaded, ConfigurationUsesTheLibrarysOwnTables) {
  CSMemObject memory = nullptr;
  THTWorld* w = nullptr;
  ASSERT_EQ(Entry<HTInitWorldFn>("HTInitWorld")(&memory, &w, nullptr), kHTOk);
  ASSERT_EQ(Entry<HTWorldFn>("HTStartJob")(w, nullptr), kHTOk);
  auto f = FourDyes(600, 600, 600, 600);
  auto twin = Entry<HTSetConfigurationFn>("_HTStdCallSetConfiguration@12");
  ASSERT_EQ(twin(w, f.get(), nullptr), kHTOk);
  EXPECT_EQ(w->configurationApplied, 1);
  EXPECT_EQ(w->colorMapId, 352);  // plain paper, normal quality
  EXPECT_NE(w->work.handles.colorMap, nullptr);
  EXPECT_NE(w->work.handles.thresholdMatrix, nullptr);
  f->productType = kHTQuenby;
  EXPECT_EQ(twin(w, f.get(), nullptr), kHTTableMissing);
  // A configuration that fails also clears the mark left by the one that succeeded before it on
  // the same world.
  EXPECT_EQ(w->configurationApplied, 0);

  uint32_t bytes = 0;
  auto req = Entry<HTMemoryReqFn>("_HTStdCallMemoryReq@12");
  // The size request takes no world. It succeeds for the product just refused for want of a table,
  // and the expected size is 800 + 68 = 868 bytes.
  ASSERT_EQ(req(&bytes, f.get(), nullptr), kHTOk);
  EXPECT_EQ(bytes, 2u * 100 * 4 + 68);
  EXPECT_EQ(Entry<HTWorldFn>("HTEndJob")(w, nullptr), kHTOk);
  EXPECT_EQ(Entry<HTDeinitWorldFn>("HTDeinitWorld")(&memory, nullptr), kHTOk);
}

// Tests can hand the library tables of their own through its resource file.
TEST_F(Loaded, TablesComeFromTheModulesResourceFile) {
  // The library is unloaded before its resource file is replaced, so that the load below meets the
  // new file. Clearing module_ keeps TearDown from freeing the old handle again if an assertion
  // ends the test early.
  CSFreeLibrary(module_);
  module_ = nullptr;
  const auto res = win::DriversDir() / "dotscrn.res";
  win::fs::remove(res);
  win::ResourceWriter w;
  for (uint32_t id : {100u, 132u, 352u}) w.Add(dotscrn::kTableType, id, ht_test::BuiltTable(id));
  std::vector<uint8_t> record = ht_test::BuiltTable(452);
  w.Add(dotscrn::kTableType, 452, record);
  auto file = w.Build();
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(res, std::string(file.begin(), file.end()))));
  // The name is given in lower case and without an extension, and must still find the library that
  // SetUp loads as DOTSCRN.DLL.
  ASSERT_EQ(CSLoadLibrary(u"dotscrn", &module_), kCSOk);

  CSMemObject memory = nullptr;
  THTWorld* world = nullptr;
  ASSERT_EQ(Entry<HTInitWorldFn>("HTInitWorld")(&memory, &world, nullptr), kHTOk);
  auto f = FourDyes(600, 600, 600, 600);
  // No job has been started on this world, and a configuration is accepted without one.
  EXPECT_EQ(Entry<HTSetConfigurationFn>("HTSetConfiguration")(world, f.get(), nullptr), kHTOk);
  f->printQuality = kHTBest;  // record 453 is not in this file
  EXPECT_EQ(Entry<HTSetConfigurationFn>("HTSetConfiguration")(world, f.get(), nullptr), kHTTableMissing);
  // With no job started this call answers kHTError, so the result is not checked. It is made
  // because ending a job is what frees the diagnostics.
  Entry<HTWorldFn>("HTEndJob")(world, nullptr);
  EXPECT_EQ(Entry<HTDeinitWorldFn>("HTDeinitWorld")(&memory, nullptr), kHTOk);
}

}  // namespace
