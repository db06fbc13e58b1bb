// DRVSHIM loaded by name with stand-in PROPUI, GFXDRV and POSTINST under
// their real names in the test's own root.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "kernel/km_packets.h"
#include "kernel/tests/km_stream_reader.h"
#include "platform/kgre/player.h"
#include "platform/kgre/spooler_job_sink.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/environment.h"
#include "platform/win/module.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "shim/shim_path.h"
#include "shim/spooler_hooks.h"
#include "shim/ui_entries.h"

namespace {

namespace fs = std::filesystem;

// The pair with "c:\drv2" matters most: alone it must not count as "c:\drv", but when the real
// entry follows, the search has to go on past the false match and find it. A closing ';' must not
// hide the last entry either.
TEST(ShimPath, FindsTheDirectoryOnlyAsAWholeEntry) {
  struct Case {
    const char16_t* path;
    bool has;
  } cases[] = {
      {u"c:\\drv", true},
      {u"c:\\drv;d:\\bin", true},
      {u"d:\\bin;c:\\drv", true},
      {u"d:\\bin;c:\\drv;", true},
      {u"c:\\drv2;d:\\bin", false},
      {u"c:\\drv2;c:\\drv", true},
      {u"d:\\bin", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PathHasDir(c.path, u"c:\\drv"), c.has) << win::ToUtf8(c.path);
}

// If the directory is there in any case, the variable must stay exactly as it was, capitals
// included. Only when something is appended does the whole value become lower-case, as in "/Bin"
// turning into "/bin;/x/drivers".
TEST(ShimPath, AddsTheDirectoryOnceLowerCased) {
  struct Case {
    std::optional<std::u16string> before;
    std::u16string after;
  } cases[] = {
      {std::nullopt, u"/x/drivers"},
      {u"/X/Drivers", u"/X/Drivers"},
      {u"/Bin;/X/DRIVERS", u"/Bin;/X/DRIVERS"},
      {u"/X/Drivers;/Bin", u"/X/Drivers;/Bin"},
      {u"/X/Drivers2;/Bin", u"/x/drivers2;/bin;/x/drivers"},
      {u"/Bin", u"/bin;/x/drivers"},
  };
  for (const Case& c : cases) {
    // A null value removes the variable, which sets up the first case, where "Path" is unset.
    win::SetEnvironmentVariableW(u"Path", c.before ? &*c.before : nullptr);
    AddDirToProcessPath(u"/x/drivers");
    // Set as "Path" but read as "PATH", so the check also relies on variable names being matched
    // without regard to case.
    EXPECT_EQ(win::GetEnvironmentVariableW(u"PATH"), c.after);
  }
  // The environment belongs to the whole process, so the variable is removed again for the tests
  // that follow.
  win::SetEnvironmentVariableW(u"Path", nullptr);
}

// Quotes in the name must survive, a name without a backslash is returned whole, and a backslash
// beyond the third stays part of the name.
TEST(ShimPath, FriendlyNameIsThePartAfterTheServer) {
  EXPECT_EQ(FriendlyPrinterName(u"\\\\srv\\Office \"A\""), u"Office \"A\"");
  EXPECT_EQ(FriendlyPrinterName(u"Office"), u"Office");
  EXPECT_EQ(FriendlyPrinterName(u"\\\\srv\\a\\b"), u"a\\b");
}

// Gives each test a root whose drivers directory holds links to the stub libraries and program.
// DRVSHIM is not loaded by SetUp: attach already loads PROPUI and GFXDRV and changes "Path", so a
// test that removes a library or presets the variable must do so before it calls Load.
class ShimTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    // Starts from an unset "Path", so that nothing inherited from the test runner or left by
    // another test shows up in what attach writes.
    win::SetEnvironmentVariableW(u"Path", nullptr);
    drivers = root() / "drivers";
    // The build's own PROPUI and GFXDRV are not what these tests watch.
    Place("libpropui.so", STUB_PROPUI);
    Place("libgfxdrv.so", STUB_GFXDRV);
    Place("postinst", STUB_POSTINST);
  }
  void TearDown() override {
    // Freed before the base fixture is torn down, so that detach runs, and PROPUI and GFXDRV are
    // let go, while the fixture is still up. `shim` is null if the test never loaded it.
    if (shim) win::Module::Free(shim);
    spl::ClearFaults();
    RootTest::TearDown();
  }

  // Replaces a file of the root by a link to a stub. An error from the removal does not matter, as
  // create_symlink sets `ec` anew; a file that could not be removed makes the link fail and shows
  // up there.
  void Place(const char* name, const char* stub) {
    std::error_code ec;
    fs::remove(drivers / name, ec);
    fs::create_symlink(stub, drivers / name, ec);
    ASSERT_FALSE(ec) << name;
  }

  void Load() {
    ASSERT_TRUE(win::Ok(win::Module::Load(u"DRVSHIM.DLL", &shim)));
  }

  template <typename Fn>
  Fn Export(const char* name) {
    // The caller supplies the signature and nothing checks it against the export, so it should
    // come from the types in the shim's headers where one exists.
    auto fn = reinterpret_cast<Fn>(shim->Symbol(name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  // What a loaded stand-in recorded.
  std::string Log(const char16_t* module, const char* entry) {
    // Find loads nothing, so an empty answer can also mean that the stub is not in the process.
    win::Module* m = win::Module::Find(module);
    if (!m) return "";
    // Copied into a string at once, because the GFXDRV stub reuses one buffer and overwrites it at
    // the next call.
    return reinterpret_cast<const char* (*)()>(m->Symbol(entry))();
  }

  // Gives an empty string when the program never ran, since a log that does not exist reads as
  // nothing.
  std::string PostInstallLog() {
    std::ifstream f(root() / "postinst.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path drivers;
  win::Module* shim = nullptr;
};

// Covers both effects of attach: "/Bin" is kept but lower-cased with the folded directory after
// it, and both libraries are found in the process before any entry has been called.
TEST_F(ShimTest, AttachPutsItsDirectoryOnThePath) {
  std::u16string other = u"/Bin";
  win::SetEnvironmentVariableW(u"Path", &other);
  Load();
  std::u16string dir = win::Fold(win::FromUtf8(drivers.string()));
  EXPECT_EQ(win::GetEnvironmentVariableW(u"Path"), u"/bin;" + dir);
  EXPECT_NE(win::Module::Find(u"PROPUI"), nullptr);
  EXPECT_NE(win::Module::Find(u"GFXDRV"), nullptr);
}

TEST_F(ShimTest, WithoutPropuiTheEntriesAnswerTheirFailureValues) {
  std::error_code ec;
  // Removed before Load, as attach would otherwise have PROPUI loaded already.
  fs::remove(drivers / "libpropui.so", ec);
  std::ofstream(drivers / "ORDERCFG.CFG") << "marker";
  Load();
  char16_t device[] = u"d";
  EXPECT_EQ(Export<DevQueryPrintExFn>("DevQueryPrintEx")(nullptr), 0);
  EXPECT_EQ(Export<DrvAdvancedDocumentPropertiesFn>("DrvAdvancedDocumentProperties")(nullptr, nullptr, device, nullptr,
                                                                                       nullptr),
            0);
  int32_t size = 0;
  EXPECT_EQ(Export<DrvConvertDevModeFn>("DrvConvertDevMode")(u"p", nullptr, nullptr, &size, 1), 0);
  EXPECT_EQ(Export<DrvDeviceCapabilitiesFn>("DrvDeviceCapabilities")(nullptr, u"d", 1, nullptr, nullptr),
            0xFFFFFFFFu);
  EXPECT_EQ(Export<DrvDevicePropertySheetsFn>("DrvDevicePropertySheets")(nullptr, 0), 0);
  EXPECT_EQ(Export<DrvDocumentEventFn>("DrvDocumentEvent")(nullptr, nullptr, 1, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(Export<DrvDocumentPropertiesFn>("DrvDocumentProperties")(nullptr, nullptr, device, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Export<DrvDocumentPropertySheetsFn>("DrvDocumentPropertySheets")(nullptr, 0), 0);
  // The initialization event must fail before it reaches the post-installation step: the marker is
  // still there afterwards and the program has left no log.
  EXPECT_EQ(Export<DrvPrinterEventFn>("DrvPrinterEvent")(u"P", kPrinterEventInitialize, 0, 0), 0);
  EXPECT_TRUE(fs::exists(drivers / "ORDERCFG.CFG"));
  EXPECT_EQ(PostInstallLog(), "");
}

// Most of the stub's answers differ from one another (3, 5, 6, 7, 8, 9), so a wrong ordinal shows
// in the return value; the log tells apart the two that answer 1 and shows that the arguments
// arrived.
TEST_F(ShimTest, UserInterfaceEntriesForwardByOrdinal) {
  Load();
  char16_t device[] = u"Dev";
  EXPECT_EQ(Export<DevQueryPrintExFn>("DevQueryPrintEx")(nullptr), 1);
  EXPECT_EQ(Export<DrvAdvancedDocumentPropertiesFn>("DrvAdvancedDocumentProperties")(nullptr, nullptr, device,
                                                                                       nullptr, nullptr),
            3);
  int32_t size = 1374;
  EXPECT_EQ(Export<DrvConvertDevModeFn>("DrvConvertDevMode")(u"p", nullptr, nullptr, &size, 2), 1);
  EXPECT_EQ(Export<DrvDeviceCapabilitiesFn>("DrvDeviceCapabilities")(nullptr, u"d", 16, nullptr, nullptr), 5u);
  EXPECT_EQ(Export<DrvDevicePropertySheetsFn>("DrvDevicePropertySheets")(nullptr, 66), 6);
  EXPECT_EQ(Export<DrvDocumentEventFn>("DrvDocumentEvent")(nullptr, nullptr, 12, 0, nullptr, 0, nullptr), 7);
  EXPECT_EQ(Export<DrvDocumentPropertiesFn>("DrvDocumentProperties")(nullptr, nullptr, device, nullptr, nullptr, 14), 8);
  EXPECT_EQ(Export<DrvDocumentPropertySheetsFn>("DrvDocumentPropertySheets")(nullptr, 77), 9);
  EXPECT_EQ(Log(u"PROPUI", "StubPropuiLog"),
            "DevQueryPrintEx;DrvAdvancedDocumentProperties Dev;DrvConvertDevMode 1374 2;DrvDeviceCapabilities 16;"
            "DrvDevicePropertySheets 66;DrvDocumentEvent 12;DrvDocumentProperties 14;DrvDocumentPropertySheets 77;");
}

TEST_F(ShimTest, InstallationRunsThePostInstallProgramOncePerMarker) {
  // Written in lower case although the shim asks for "ORDERCFG.CFG", so the marker is found only
  // if the lookup ignores case.
  std::ofstream(drivers / "ordercfg.cfg") << "marker";
  Load();
  auto event = Export<DrvPrinterEventFn>("DrvPrinterEvent");
  const char16_t* printer = u"\\\\srv\\Office \"A\"";
  // Another event only forwards.
  EXPECT_EQ(event(printer, 2, 0, 0), 1);
  EXPECT_TRUE(fs::exists(drivers / "ordercfg.cfg"));
  EXPECT_EQ(event(printer, kPrinterEventInitialize, 5, 0), 1);
  EXPECT_FALSE(fs::exists(drivers / "ordercfg.cfg"));
  // Run in the driver directory, shown restored.
  const std::string once = "POSTINST.EXE\n-DPrinterFriendlyName=;Office \"A\";string\nin " +
                           fs::canonical(drivers).string() + "\nshow 9\n--\n";
  // The program gets the name without its server, with the quotes intact and as a single argument.
  EXPECT_EQ(PostInstallLog(), once);
  // The marker went with the first installation event, so this one is forwarded without running
  // the program and the log stays as it was.
  EXPECT_EQ(event(printer, kPrinterEventInitialize, 5, 0), 1);
  EXPECT_EQ(PostInstallLog(), once);
  // PROPUI sees all three events, with the full printer name and not the shortened one handed to
  // the program.
  EXPECT_EQ(Log(u"PROPUI", "StubPropuiLog"),
            "DrvPrinterEvent \\\\srv\\Office \"A\" 2 0;DrvPrinterEvent \\\\srv\\Office \"A\" 3 5;"
            "DrvPrinterEvent \\\\srv\\Office \"A\" 3 5;");
}

TEST_F(ShimTest, EntriesAnsweredByTheShimItself) {
  Load();
  // Any value but 0 will do; it proves that the entry writes the result itself.
  uint32_t resource = 99;
  EXPECT_EQ(Export<spl::BOOL (*)(spl::HANDLE, DEVMODEW*, uint32_t*)>("DevQueryPrint")(nullptr, nullptr, &resource), 1);
  EXPECT_EQ(resource, 0u);
  EXPECT_EQ(Export<spl::BOOL (*)(ui::HWND, spl::HANDLE)>("PrinterProperties")(nullptr, nullptr), 1);

  spl::PrinterRecord rec;
  rec.name = u"Office";
  rec.port = u"LPT1:";
  rec.driver = u"Brevant";
  ASSERT_EQ(spl::AddPrinter(rec), 0u);
  auto upgrade = Export<spl::BOOL (*)(uint32_t, void*)>("DrvUpgradePrinter");
  std::u16string name = u"Office";
  DRIVER_UPGRADE_INFO_1 info{name.data(), nullptr};
  EXPECT_EQ(upgrade(1, &info), 1);
  EXPECT_EQ(upgrade(2, &info), 0);
  EXPECT_EQ(upgrade(1, nullptr), 0);
  // It asks for full printer access, and fails when that is refused.
  spl::InjectFault("OpenPrinterW", spl::ERROR_ACCESS_DENIED, -1, spl::PRINTER_ALL_ACCESS);
  EXPECT_EQ(upgrade(1, &info), 0);
  std::u16string missing = u"Nobody";
  DRIVER_UPGRADE_INFO_1 none{missing.data(), nullptr};
  // The fault has to be cleared first, or the call below would fail through the refused access and
  // prove nothing about a printer that does not exist.
  spl::ClearFaults();
  EXPECT_EQ(upgrade(1, &none), 0);
}

TEST_F(ShimTest, HooksWithoutGfxdrvAnswerNothing) {
  std::error_code ec;
  // Removed before Load, whose attach would otherwise load it. Attach must still succeed, and each
  // hook then looks for GFXDRV again when called.
  fs::remove(drivers / "libgfxdrv.so", ec);
  Load();
  EXPECT_EQ(Export<DrvSplStartDocFn>("DrvSplStartDoc")(nullptr, 1), nullptr);
  EXPECT_EQ(Export<DrvSplStartPageFn>("DrvSplStartPage")(nullptr), 0);
  EXPECT_EQ(Export<DrvSplEndPageFn>("DrvSplEndPage")(nullptr), 0);
  EXPECT_EQ(Export<DrvSplAbortFn>("DrvSplAbort")(nullptr), 0);
  // Starts at 7 so that the 0 expected below can only have been written by the shim.
  uint32_t written = 7;
  EXPECT_EQ(Export<DrvSplWritePrinterFn>("DrvSplWritePrinter")(nullptr, "x", 1, &written), 0);
  EXPECT_EQ(written, 0u);
  // These two return nothing, so the test is simply that calling them without GFXDRV does no harm.
  Export<DrvSplEndDocFn>("DrvSplEndDoc")(nullptr);
  Export<DrvSplCloseFn>("DrvSplClose")(nullptr);
}

TEST_F(ShimTest, FirstUseFromManyThreadsBindsOnce) {
  // Attach loads both libraries here, so what the threads compete for is the entry addresses: one
  // through UiEntry, one through HookEntry.
  Load();
  auto caps = Export<DrvDeviceCapabilitiesFn>("DrvDeviceCapabilities");
  auto start = Export<DrvSplStartPageFn>("DrvSplStartPage");
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // The job pointer is made up; the stub's StartPage only tests it for null and never follows
      // it. A thread counts only if both calls reached the right function.
      if (caps(nullptr, u"d", 1, nullptr, nullptr) == 5u && start(reinterpret_cast<SplJob>(1)) == 1) ++good;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
}

// The spooler between KGRAPH and DRVSHIM: every block of the stream goes
// to DrvSplWritePrinter and its answer comes back.
class ShimSink : public kgre::SpoolSink {
 public:
  // Owns neither the hook nor the job: DRVSHIM must stay loaded and the job open for as long as
  // the sink is written to.
  ShimSink(DrvSplWritePrinterFn write, SplJob job) : write_(write), job_(job) {}
  kgre::BOOL Write(const void* data, uint32_t bytes, uint32_t* written) override {
    return write_(job_, data, bytes, written);
  }

 private:
  DrvSplWritePrinterFn write_;
  SplJob job_;
};

// Lists the lead packet of each group in stream order, separated by spaces, which lets a whole job
// be compared as one string.
std::string Kinds(const kmtest::KmStreamReader& r) {
  std::string s;
  for (const kmtest::Group& g : r.groups()) s += (s.empty() ? "" : " ") + kmtest::TypeName(g.lead);
  return s;
}

// Two pages through KGRAPH on a device printing into `sink`: text in a
// font the printer has and in one it refuses (that text must travel as a
// bitmap, so the font query's answer has to come back), a fill, a line and
// a picture.
void PlayTwoPages(kgre::SpoolSink* sink) {
  auto driver = kgre::PrinterDriver::Load(u"KGRAPH");
  ASSERT_NE(driver, nullptr);
  // The driver's own defaults, with text allowed as text packets.
  DRIVERDEVMODE dm;
  {
    // A first device prints into a recorder merely to obtain the driver's defaults. The recorder
    // is declared before the device and so outlives it.
    kgre::RecorderSink capture;
    kgre::PrinterDevice d(*driver, &capture);
    ASSERT_TRUE(d.Enable(nullptr));
    ASSERT_TRUE(d.StartDoc(nullptr));
    // The DEVMODE is taken from the first recorded block, starting 4 bytes in. If nothing was
    // recorded, at(0) throws instead of reading past the end.
    std::memcpy(&dm, capture.blocks.at(0).data() + 4, sizeof dm);
    dm.UserModeText = 1;
  }
  kgre::PrinterDevice device(*driver, sink);
  ASSERT_TRUE(device.Enable(&dm));

  kgre::Brush black, blue;
  black.solid_color = 0;
  blue.solid_color = 0xFF0000;
  kgre::Font plain, embedded;
  kgre::FontMetrics m;
  m.family_name = u"Plain";
  plain.metrics = m;
  plain.xform = kgre::Transform{0.02f, 0, 0, 0.02f, 0, 0};
  // Both tests tell the GFXDRV stub to refuse this family before playing, so the name must match
  // theirs.
  m.family_name = u"Embedded";
  m.embedding = kgre::kEmbedReadOnly;
  embedded.metrics = m;
  embedded.xform = plain.xform;
  // Three glyphs 20 apart on a baseline 16 below `y`: for y = 100 the box runs from (100,100) to
  // (160,120) and the origins are (100,116), (120,116) and (140,116). The operation points to the
  // font and brush, which therefore have to live until Play is done.
  auto text = [&](kgre::Font* f, int y) {
    kgre::TextOutOp t;
    t.font = f;
    t.foreground = &black;
    t.text.glyph_count = 3;
    t.text.chars = u"abc";
    t.text.background = {100, y, 160, y + 20};
    t.text.origins = {{100, y + 16}, {120, y + 16}, {140, y + 16}};
    return t;
  };
  kgre::Surface* image = kgre::EngCreateBitmap({64, 64}, 0, kgre::kBmf24Bpp, 0, nullptr);
  kgre::Translation rgb;
  kgre::Page one, two;
  one.ops.push_back(text(&plain, 100));
  kgre::FillPathOp fill;
  fill.path = kgre::MakePath({kgre::PolygonFigure({{10, 10}, {200, 10}, {200, 80}}, true)});
  fill.brush = &blue;
  one.ops.push_back(fill);
  kgre::LineToOp line;
  line.brush = &black;
  line.x2 = 2000;
  line.y1 = line.y2 = 300;
  one.ops.push_back(line);
  kgre::StretchBltOp picture;
  picture.source = image;
  picture.xlate = &rgb;
  // 128 by 128 for a source of 64 by 64, so the picture has to be stretched to twice its size.
  picture.target = kgre::Rect{300, 300, 428, 428};
  picture.source_rect = kgre::Rect{0, 0, 64, 64};
  two.ops.push_back(picture);
  two.ops.push_back(text(&embedded, 500));
  kgre::Document doc;
  doc.name = u"Two pages";
  // The pages are copied into the document here, so operations added to `one` or `two` after this
  // would not be played.
  doc.pages = {one, two};
  EXPECT_TRUE(device.Play(doc));
  // The device is shut down before the bitmap goes, since the picture operation holds only a
  // pointer to it.
  device.Disable();
  kgre::EngDeleteSurface(image);
}

// What GFXDRV's stand-in read of the last job closed: the packet kinds in
// order, the refused face having been sent as a bitmap.
void ExpectTwoPagesRead(const kmtest::KmStreamReader* stream) {
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(stream->ok()) << stream->error();
  // Each page is played once for every band, yet the refused font is asked about a single time,
  // and the plain font not at all.
  EXPECT_EQ(stream->font_queries(), std::vector<std::u16string>{u"Embedded"});
  const std::string pass1 = "text FillPath LineTo", pass2 = "StretchBlt BitBlt";
  // Each page is sent in two bands, so its operations appear twice, each pass closed by "next
  // band". On the second page the text turns up as BitBlt behind the picture's StretchBlt.
  EXPECT_EQ(Kinds(*stream), "start of document start of page start of banding " + pass1 +
                                " next band " + pass1 + " next band start of page start of banding " + pass2 +
                                " next band " + pass2 + " next band");
}

TEST_F(ShimTest, AJobPlaysThroughKgraphIntoGfxdrv) {
  Load();
  // Attach has already loaded GFXDRV, so Find gives the same copy that the hooks will call. The
  // refusal must be in place before the pages are played, because the query is answered during the
  // play.
  reinterpret_cast<void (*)(const char16_t*)>(win::Module::Find(u"GFXDRV")->Symbol("StubGfxdrvRefuseFont"))(
      u"Embedded");
  auto start_doc = Export<DrvSplStartDocFn>("DrvSplStartDoc");
  auto write = Export<DrvSplWritePrinterFn>("DrvSplWritePrinter");
  SplJob job = start_doc(nullptr, 42);
  ASSERT_NE(job, nullptr);
  {
    // The sink lives in a block of its own, so it is gone before DrvSplClose deletes the job it
    // points to.
    ShimSink sink(write, job);
    PlayTwoPages(&sink);
  }
  Export<DrvSplEndDocFn>("DrvSplEndDoc")(job);
  // Close has to come before the stream is examined: it is there that the stub finishes the reader
  // and makes it available as the last stream.
  Export<DrvSplCloseFn>("DrvSplClose")(job);
  ExpectTwoPagesRead(reinterpret_cast<const kmtest::KmStreamReader* (*)()>(
      win::Module::Find(u"GFXDRV")->Symbol("StubGfxdrvLastStream"))());
  // No page calls appear, because this test drives the hooks itself and calls none for pages;
  // blocks written are not logged by the stub.
  EXPECT_EQ(Log(u"GFXDRV", "StubGfxdrvLog"), "StartDoc 42;EndDoc;Close;");
}

// The whole road of the spooler: KGRAPH writes into a spooler job of the
// packet stream, whose runner plays it through the printer's user-mode
// driver DRVSHIM into GFXDRV; every write (the font query's too) is
// answered live.
TEST_F(ShimTest, AJobPlaysThroughTheSpoolerJobAndItsRunner) {
  Load();  // kept loaded, so that the stand-ins' records outlive the job
  reinterpret_cast<void (*)(const char16_t*)>(win::Module::Find(u"GFXDRV")->Symbol("StubGfxdrvRefuseFont"))(
      u"Embedded");
  spl::PrinterRecord printer{u"Office", u"LPT1:", u"CV Brevant B87 Printer", {}, {}};
  const std::u16string shim_name = u"DRVSHIM.DLL";
  // The value is stored as raw UTF-16 with its terminator: 11 characters and the null make 24
  // bytes.
  std::vector<uint8_t> value(reinterpret_cast<const uint8_t*>(shim_name.c_str()),
                             reinterpret_cast<const uint8_t*>(shim_name.c_str() + shim_name.size() + 1));
  printer.values.push_back({u"SPLUserModePrinterDriver", spl::REG_SZ, value});
  ASSERT_EQ(spl::AddPrinter(printer), 0u);
  spl::HANDLE h = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &h, nullptr), 0);
  spl::DOC_INFO_1W info{u"Two pages", nullptr, spl::kKernelStreamDatatype.data()};
  // The id returned here must reach DrvSplStartDoc unchanged, which the log at the end checks.
  const uint32_t id = spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&info));
  ASSERT_NE(id, 0u) << spl::GetLastError();
  {
    kgre::SpoolerJobSink sink(h);
    PlayTwoPages(&sink);
  }
  EXPECT_NE(spl::EndDocPrinter(h), 0) << spl::GetLastError();
  spl::ClosePrinter(h);
  // Examined straight after the printer is closed, so the runner must have played the job to its
  // end, DrvSplClose included, by then.
  ExpectTwoPagesRead(reinterpret_cast<const kmtest::KmStreamReader* (*)()>(
      win::Module::Find(u"GFXDRV")->Symbol("StubGfxdrvLastStream"))());
  // Unlike the test above, the runner makes the page calls, one StartPage and EndPage for each of
  // the two pages, however many bands a page took.
  EXPECT_EQ(Log(u"GFXDRV", "StubGfxdrvLog"),
            "StartDoc " + std::to_string(id) + ";StartPage;EndPage;StartPage;EndPage;EndDoc;Close;");
}

}  // namespace
