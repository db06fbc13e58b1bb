// The monitor services: library start and end, RESPACK and DLGSVC's own
// resources, printer-resource modules per model, the shared colours and the
// logo, the message box and the About dialog.
#include "monitor/monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "monitor/tlx_error.h"
#include "monitor/vp_cap.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/dialog_template.h"
#include "platform/win/module.h"
#include "platform/win/resource_file.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

std::u16string Str(int (*load)(uint32_t, char16_t*, int), uint32_t id) {
  char16_t buf[512];
  // The count is ignored: an id that is not found leaves an empty string in the buffer, and the
  // caller gets that.
  load(id, buf, 512);
  return buf;
}
std::u16string Respack(uint32_t id) { return Str(Monitor::MonLoadString, id); }
std::u16string Own(uint32_t id) { return Str(Monitor::MonResourceString, id); }

// The stored form of a bitmap of one colour, 24 bits per pixel.
std::vector<uint8_t> SolidDib(int w, int h, COLORREF c) {
  std::vector<uint8_t> v;
  // Appends a number with its low byte first, as the header fields are stored.
  auto put32 = [&](uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  // Rows are padded to a multiple of 4 bytes. A width of 30 needs 90 bytes and takes 92; a width
  // of 20 needs 60 and takes 60.
  const uint32_t stride = ((uint32_t(w) * 24 + 31) / 32) * 4;
  // A 40-byte info header without a file header in front, the form bitmap resources have. A
  // positive height means the bottom row comes first, which makes no difference in one colour.
  put32(40), put32(uint32_t(w)), put32(uint32_t(h));
  // Two 16-bit fields: 1 plane and 24 bits per pixel.
  v.push_back(1), v.push_back(0), v.push_back(24), v.push_back(0);
  // No compression, then the image size with its padding, then the resolution and palette fields
  // left at 0.
  put32(0), put32(stride * uint32_t(h)), put32(0), put32(0), put32(0), put32(0);
  for (int y = 0; y < h; ++y) {
    // Pixels are stored blue first: RGB(255, 0, 0) becomes 00 00 FF.
    for (int x = 0; x < w; ++x) v.push_back(GetBValue(c)), v.push_back(GetGValue(c)), v.push_back(GetRValue(c));
    for (uint32_t k = uint32_t(w) * 3; k < stride; ++k) v.push_back(0);
  }
  return v;
}

// Low byte first and no terminator, so the size is twice the length; the thread test compares a
// resource's size with exactly that.
std::vector<uint8_t> Utf16(std::u16string_view s) {
  std::vector<uint8_t> v;
  for (char16_t c : s) v.push_back(uint8_t(c)), v.push_back(uint8_t(c >> 8));
  return v;
}

SIZE BitmapSize(HBITMAP b) {
  BITMAP bm;
  // A null or invalid handle gives 0 x 0, so a picture that failed to load fails its size check
  // instead of the test reading an unset BITMAP.
  if (!b || GetObjectW(b, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return {};
  return {bm.bmWidth, bm.bmHeight};
}

COLORREF BitmapPixel(HBITMAP b, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  COLORREF c = GetPixel(dc, x, y);
  // The bitmap has to leave the DC before the DC goes: the callers delete it afterwards, and a
  // bitmap still selected into a DC cannot be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

// Packs the number into a pointer value. The result is for functions that take a resource id or a
// string, and must not be read as text.
const char16_t* Id(uint16_t id) { return MAKEINTRESOURCEW(id); }

// Gives each test its own root with the library started once in it. Tests may end and start the
// library themselves, because an end too many does nothing.
class MonitorTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ui::test::ClearScript();
    // RESPACK is read from the root's driver directory at this first start, so the root has to
    // exist by now.
    Monitor::MonInit(nullptr);
  }
  void TearDown() override {
    // Ends the library while the root is still there, and frees whatever modules a test left in
    // use.
    Monitor::MonDeInit();
    ui::test::ClearScript();
    RootTest::TearDown();
  }

  fs::path Drivers() const { return root() / "drivers"; }

  // Replaces a file of the root's printer-driver directory (the build's
  // files are linked in: the link is removed, never written through).
  void WriteDriverFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Removing a file that is not there is no error, so this also serves names that are written
    // for the first time.
    fs::remove(Drivers() / name);
    std::ofstream f(Drivers() / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // A printer-resource module: status picture 71 (w x h in one colour),
  // string 52, custom resource 1 of type 100, menu 300, and, when asked,
  // its own About template 101.
  void WritePrtRes(const std::string& file, int w, int h, COLORREF colour, std::u16string_view text,
                   bool about = false) {
    win::ResourceWriter r;
    r.Add(win::kRtBitmap, 71, SolidDib(w, h, colour));
    // The same text goes into the string, the custom resource and the About caption, so each of
    // them shows which module it came from.
    r.Add(win::kRtString, 52, Utf16(text));
    r.Add(100, 1, Utf16(text));
    win::MenuTemplate m;
    m.items.push_back({0, 1201, u"&Clean the cartridges", {}});
    r.Add(win::kRtMenu, 300, win::EncodeMenuTemplate(m));
    if (about) {
      // A template without controls: the tests decode it and look at its caption, but do not show
      // it.
      win::DialogTemplate t;
      t.cx = 100, t.cy = 40;
      t.caption = text;
      r.Add(win::kRtDialog, 101, win::EncodeDialogTemplate(t));
    }
    // Modules are asked for as CVB87RES.DLL, while the file that answers is cvb87res.res, in lower
    // case.
    WriteDriverFile(file, r.Build());
  }
};

// ---- start and end ----------------------------------------------------------

TEST_F(MonitorTest, StartsAndEndsAreCountedAndTheLastEndFreesRespack) {
  const win::Module* res = Monitor::GetResModule();
  ASSERT_NE(res, nullptr);
  ASSERT_NE(Monitor::GetInstance(), nullptr) << "DLGSVC's own module";
  // Copied into a string of its own, since it is compared again after the file has been replaced.
  const std::u16string text = Monitor::OutOfMemoryText();
  EXPECT_EQ(text, Respack(672));
  // This is the built-in text used without RESPACK; being different proves that the text was
  // loaded.
  EXPECT_NE(text, u"Not Enough Memory To Print\n");

  Monitor::MonInit(nullptr);  // a second start only counts
  EXPECT_EQ(Monitor::GetResModule(), res);
  // While RESPACK is loaded, the module in memory is the one used.
  win::ResourceWriter w;
  // The new file holds this one string, so nothing else could be loaded from it.
  w.Add(win::kRtString, 672, Utf16(u"Replaced"));
  WriteDriverFile("respack.res", w.Build());
  // The count goes from 2 to 1, so RESPACK stays loaded and the replaced file is not looked at.
  Monitor::MonDeInit();
  EXPECT_EQ(Monitor::GetResModule(), res);
  EXPECT_EQ(Respack(672), text);

  Monitor::MonDeInit();  // the last end
  EXPECT_EQ(Monitor::GetResModule(), nullptr);
  EXPECT_EQ(Monitor::GetInstance(), nullptr);
  Monitor::MonDeInit();  // one end too many does nothing

  // Brings the count back to 1, which the end in TearDown then gives back.
  Monitor::MonInit(nullptr);  // RESPACK is read afresh
  EXPECT_EQ(std::u16string(Monitor::OutOfMemoryText()), u"Replaced");
  EXPECT_EQ(Respack(672), u"Replaced");
}

TEST_F(MonitorTest, WithoutRespackRequestsAnswerEmptyAndTheBuiltInTextIsUsed) {
  // The file can only be seen as missing at a new start, because a loaded RESPACK is served from
  // memory.
  Monitor::MonDeInit();
  fs::remove(Drivers() / "respack.res");
  Monitor::MonInit(nullptr);
  EXPECT_EQ(Monitor::GetResModule(), nullptr);
  EXPECT_EQ(std::u16string(Monitor::OutOfMemoryText()), u"Not Enough Memory To Print\n");
  // Filled beforehand, so the empty string below shows that the failed load wrote its terminator.
  char16_t buf[16] = u"stale";
  EXPECT_EQ(Monitor::MonLoadString(1798, buf, 16), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(Monitor::MonLoadErrorBitmap(0x11000040), nullptr);
  EXPECT_EQ(Monitor::MonLoadTemplate(Id(101)), nullptr);
  EXPECT_EQ(Monitor::MonLoadMenu(Id(300)), nullptr);
  EXPECT_EQ(Monitor::MonDoAbout(nullptr, nullptr, FALSE), 0);
  EXPECT_EQ(Own(528), u"CV Brevant B87 Printer") << "DLGSVC's own strings do not need RESPACK";
}

TEST_F(MonitorTest, StartingEndsTheCapabilityCacheWithTheLibrary) {
  VPCapabilities* caps = nullptr;
  ASSERT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Brevant C12 Printer", u""), 0);
  VPCapabilities* again = nullptr;
  ASSERT_EQ(VPCapabilities::VPCapGetPointer(again, u"CV Brevant C12 Printer", u""), 0);
  EXPECT_EQ(again, caps);
  // The end frees the cached objects: the file is read again afterwards.
  Monitor::MonDeInit();
  // MODCAP4.CVC is the capability file of the C12. With it gone, a cached object would still
  // answer 0, so the -4 below proves that the end emptied the cache.
  fs::remove(Drivers() / "MODCAP4.CVC");
  Monitor::MonInit(nullptr);
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Brevant C12 Printer", u""), -4);
}

// ---- strings and pictures ------------------------------------------------------

TEST_F(MonitorTest, StringsComeFromRespackAndDlgsvcWithTheBufferRules) {
  char16_t buf[8] = u"stale";
  EXPECT_EQ(Monitor::MonLoadString(0, buf, 8), 0) << "id 0 loads nothing";
  EXPECT_EQ(buf[0], 0);
  // The answer counts characters without the terminator.
  EXPECT_EQ(Monitor::MonLoadString(1813, buf, 8), 5);
  EXPECT_EQ(std::u16string(buf), u"Retry");
  // A buffer of 3 holds two characters and the terminator, and the answer is the 2 copied, not the
  // full length of 5.
  EXPECT_EQ(Monitor::MonLoadString(1813, buf, 3), 2) << "cut to the buffer, with its terminator";
  EXPECT_EQ(std::u16string(buf), u"Re");
  EXPECT_EQ(Monitor::MonLoadString(1813, nullptr, 8), 0);
  EXPECT_EQ(Monitor::MonLoadString(1813, buf, 0), 0);
  // The buffer still holds "Re" from the call before, so the check below shows that an unknown id
  // empties it.
  EXPECT_EQ(Monitor::MonLoadString(65000, buf, 8), 0);
  EXPECT_EQ(buf[0], 0);

  // The model table of the capability files.
  const char16_t* const kModels[][2] = {
      {u"CV Brevant B87 Printer", u"MODCAP1.CVC"}, {u"CV Brevant C10 Printer", u"MODCAP2.CVC"},
      {u"CV Brevant C11 Printer", u"MODCAP1.CVC"}, {u"QRT VX40 Printer", u"MODCAP3.CVC"},
      {u"CV Brevant C12 Printer", u"MODCAP4.CVC"}, {u"CV Pellam Printer", u"MODCAP5.CVC"},
  };
  // Name and file of a model are the strings 528 and 2480 plus its index: index 4 uses 532 and
  // 2484. Models 0 and 2 share MODCAP1.CVC, so a file name does not identify a model.
  for (uint16_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Own(528 + i), kModels[i][0]);
    EXPECT_EQ(Own(2480 + i), kModels[i][1]);
    EXPECT_EQ(Monitor::MonGetPrinterIndexAndCVC(kModels[i][0], nullptr, 0), i);
  }
  EXPECT_EQ(Respack(1410), u"L");
  // The same line, made of two strings, is what the About dialog shows as its version.
  EXPECT_EQ(Respack(3776) + u" - " + Respack(3777), u"Brevant Printing System - Version 11.0");
}

TEST_F(MonitorTest, ErrorCodesSelectTextCaptionAndPicture) {
  char16_t text[512], caption[128];
  EXPECT_GT(Monitor::MonLoadErrorCaption(0x11000040, caption, 128), 0);
  EXPECT_EQ(std::u16string(caption), Respack(0x540));
  EXPECT_GT(Monitor::MonLoadErrorString(0x11000040, text, 512), 0);
  EXPECT_EQ(std::u16string(text), Respack(0x440));

  // Every code the engine reports and every printer event of the family has
  // its text and caption.
  for (int32_t status = -2800; status <= 2400; ++status) {
    const uint32_t code = TlxErrorCodeOfStatus(status);
    if (!code) continue;
    EXPECT_GT(Monitor::MonLoadErrorString(code, text, 512), 0) << status;
    EXPECT_GT(Monitor::MonLoadErrorCaption(code, caption, 128), 0) << status;
  }
  // A bare number without mode bits is enough here, since the texts are picked by the low byte:
  // 0x90 loads message 0x490 and caption 0x590.
  for (uint32_t n = 0x90; n <= 0xAA; ++n) {
    EXPECT_GT(Monitor::MonLoadErrorString(n, text, 512), 0) << n;
    EXPECT_GT(Monitor::MonLoadErrorCaption(n, caption, 128), 0) << n;
  }

  // Pictures: RESPACK 384 + the picture id; 384 is the default picture.
  for (uint32_t code : {0x11000040u, 0x26455F96u, 0x234D6BA8u}) {
    HBITMAP b = Monitor::MonLoadErrorBitmap(code);
    EXPECT_EQ(BitmapSize(b).cx, 40) << std::hex << code;
    DeleteObject(b);
  }
  // The picture ids 0x40 to 0x4D are the bitmaps 448 to 461.
  for (uint32_t id = 0x40; id <= 0x4D; ++id) {
    HBITMAP b = Monitor::MonLoadErrorBitmap(id << 16);
    EXPECT_NE(b, nullptr) << id;
    DeleteObject(b);
  }
  // Id 0xFF would be bitmap 639. A picture that is not there gives null and is not replaced by the
  // default one.
  EXPECT_EQ(Monitor::MonLoadErrorBitmap(0x00FF0000), nullptr);
}

TEST_F(MonitorTest, DlgsvcBitmapsHaveTheirSizes) {
  const struct {
    uint32_t id;
    int w, h;
  } kBitmaps[] = {{711, 80, 20}, {719, 80, 20}, {713, 112, 23}, {720, 3, 1}, {718, 12, 12}, {678, 48, 40}};
  for (const auto& b : kBitmaps) {
    HBITMAP h = Monitor::MonLoadMonBitmap(b.id);
    ASSERT_NE(h, nullptr) << b.id;
    EXPECT_EQ(BitmapSize(h).cx, b.w) << b.id;
    EXPECT_EQ(BitmapSize(h).cy, b.h) << b.id;
    DeleteObject(h);
  }
  // For these only presence is checked, not size.
  for (uint32_t id : {681u, 685u, 686u, 687u, 689u, 692u, 693u, 697u, 770u, 771u, 772u, 773u, 793u}) {
    HBITMAP h = Monitor::MonLoadMonBitmap(id);
    EXPECT_NE(h, nullptr) << "feature picture " << id;
    DeleteObject(h);
  }
  EXPECT_EQ(Monitor::MonLoadMonBitmap(0), nullptr);
}

TEST_F(MonitorTest, ModelIndexAndCapabilityFile) {
  char16_t file[16] = u"x";
  // The answer is the model's place in the table, counted from 0; the file name is an extra for
  // callers that pass a buffer.
  EXPECT_EQ(Monitor::MonGetPrinterIndexAndCVC(u"QRT VX40 Printer", file, 16), 3);
  EXPECT_EQ(std::u16string(file), u"MODCAP3.CVC");
  EXPECT_EQ(Monitor::MonGetPrinterIndexAndCVC(u"CV Brevant C11 Printer", nullptr, 0), 2);
  // Marks the buffer, so that a write for the unknown model would show. The name differs from the
  // model's in case alone: model names match exactly, unlike the names of clients and modules.
  file[0] = u'x';
  EXPECT_EQ(Monitor::MonGetPrinterIndexAndCVC(u"cv brevant c11 printer", file, 16), 254);
  EXPECT_EQ(file[0], u'x') << "no file name for an unknown model";
  EXPECT_EQ(Monitor::MonGetPrinterIndexAndCVC(nullptr, file, 16), 254);
  // The file name is cut to four characters and a terminator, and the index is still answered.
  EXPECT_EQ(Monitor::MonGetPrinterIndexAndCVC(u"CV Pellam Printer", file, 5), 5);
  EXPECT_EQ(std::u16string(file), u"MODC");
}

// A memory surface of the logo's size to draw on and read back. The members are built in the order
// they are declared, and old needs both others, so the order must stay. The pixels are undefined
// until the first Draw.
struct LogoProbe {
  HBITMAP target = CreateBitmap(80, 20, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  ~LogoProbe() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
  }
  // Draws the logo as an owner-drawn item of the logo's size.
  void Draw(void (*draw)(const DRAWITEMSTRUCT*)) {
    // Only the type, the DC and the rectangle are filled in; a draw function that comes to read
    // another field needs it set here.
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_STATIC;
    item.hDC = dc;
    item.rcItem = {0, 0, 80, 20};
    draw(&item);
  }
  COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
};

// ---- printer-resource modules ------------------------------------------------------

TEST_F(MonitorTest, EachModelUsesItsOwnPrinterResourcesCountedPerModule) {
  // Size, colour and text differ between the two files, so each load below tells which module
  // answered.
  WritePrtRes("cvb87res.res", 30, 10, RGB(255, 0, 0), u"B87 resources");
  WritePrtRes("cvc10res.res", 20, 16, RGB(0, 0, 255), u"C10 resources");
  // A null name counts as success but puts no module in use; an empty name, tested further down,
  // fails.
  EXPECT_EQ(Monitor::MonUsePrtRes(nullptr), 1);
  EXPECT_EQ(Monitor::GetPrtResModule(), nullptr);
  Monitor::MonFreePrtRes();  // with none in use: nothing

  ASSERT_EQ(Monitor::MonUsePrtRes(u"CVB87RES.DLL"), 1);
  win::Module* b87 = Monitor::GetPrtResModule();
  ASSERT_NE(b87, nullptr);
  EXPECT_EQ(Monitor::GetPrtResUsage(), 1);
  ASSERT_EQ(Monitor::MonUsePrtRes(u"cvb87res.dll"), 1) << "the same file under another spelling";
  EXPECT_EQ(Monitor::GetPrtResModule(), b87);
  EXPECT_EQ(Monitor::GetPrtResUsage(), 2);

  // A second model gets its own module, not the first one's.
  ASSERT_EQ(Monitor::MonUsePrtRes(u"CVC10RES.DLL"), 1);
  // The module taken last becomes the one in use. Its count starts at 1, while the first module
  // keeps its 2.
  win::Module* c10 = Monitor::GetPrtResModule();
  ASSERT_NE(c10, nullptr);
  EXPECT_NE(c10, b87);
  EXPECT_EQ(Monitor::GetPrtResUsage(), 1);
  HBITMAP pic = Monitor::MonLoadPrtResBitmap(71);
  EXPECT_EQ(BitmapSize(pic).cx, 20);
  EXPECT_EQ(BitmapPixel(pic, 1, 1), RGB(0, 0, 255));
  DeleteObject(pic);
  char16_t text[32];
  // The free function looks in the printer module in use first; the member below reads RESPACK,
  // which has no string 52.
  EXPECT_GT(MonLoadString(nullptr, 52, text, 32), 0) << "the client form prefers the module in use";
  EXPECT_EQ(std::u16string(text), u"C10 resources");
  EXPECT_EQ(Monitor::MonLoadString(52, text, 32), 0) << "the member form reads RESPACK";

  // A release applies to the module in use, so it takes C10 from 1 to 0 and leaves the two uses of
  // B87 alone.
  Monitor::MonFreePrtRes();  // C10's last use: freed; B87 is in use again
  EXPECT_EQ(Monitor::GetPrtResModule(), b87);
  EXPECT_EQ(Monitor::GetPrtResUsage(), 2);
  pic = Monitor::MonLoadPrtResBitmap(71);
  EXPECT_EQ(BitmapPixel(pic, 1, 1), RGB(255, 0, 0));
  DeleteObject(pic);

  // C10's module was freed at its last use: a changed file is read afresh.
  WritePrtRes("cvc10res.res", 20, 16, RGB(0, 128, 0), u"C10 resources");
  ASSERT_EQ(Monitor::MonUsePrtRes(u"CVC10RES.DLL"), 1);
  pic = Monitor::MonLoadPrtResBitmap(71);
  EXPECT_EQ(BitmapPixel(pic, 1, 1), RGB(0, 128, 0));
  DeleteObject(pic);
  // Three releases for the three uses left: one of C10, then two of B87.
  Monitor::MonFreePrtRes();
  Monitor::MonFreePrtRes();
  Monitor::MonFreePrtRes();
  EXPECT_EQ(Monitor::GetPrtResModule(), nullptr);
  EXPECT_EQ(Monitor::GetPrtResUsage(), 0);
}

TEST_F(MonitorTest, TwoModelsOnTwoJobThreadsEachGetTheirOwnResources) {
  WritePrtRes("cvb87res.res", 30, 10, RGB(255, 0, 0), u"B87 resources");
  WritePrtRes("cvc12res.res", 20, 16, RGB(0, 0, 255), u"C12 resources");
  // Holds each thread until both have taken their module. If the one taken last served every
  // thread, one of the two would then load the other's resources.
  std::barrier both_taken(2);
  std::atomic<int> right{0};
  auto job = [&](const char16_t* module, COLORREF colour, std::u16string_view text) {
    ASSERT_EQ(Monitor::MonUsePrtRes(module), 1);
    both_taken.arrive_and_wait();
    LogoProbe probe;  // the shared pictures are drawn by both jobs at once
    for (int i = 0; i < 20; ++i) {
      probe.Draw(Monitor::MonDrawCVLogoXP);
      // A wrong drawing takes one off, so the total cannot reach the 40 that two jobs of 20
      // correct rounds give.
      if (probe.At(0, 0) != GetSysColor(COLOR_BTNFACE)) --right;
      HBITMAP pic = Monitor::MonLoadPrtResBitmap(71);
      char16_t buf[32];
      MonLoadString(nullptr, 52, buf, 32);
      // The custom resource holds the module's text without a terminator: 13 characters, so 26
      // bytes.
      CSResource r = Monitor::MonLoadPrtResResource(Id(1), Id(100));
      if (BitmapPixel(pic, 0, 0) == colour && std::u16string_view(buf) == text && r && CSSizeofResource(nullptr, r) == text.size() * 2)
        ++right;
      DeleteObject(pic);
    }
    // Neither job releases its module until both have finished reading, so both modules are loaded
    // during all the rounds.
    both_taken.arrive_and_wait();
    Monitor::MonFreePrtRes();
  };
  std::thread a(job, u"CVB87RES.DLL", RGB(255, 0, 0), u"B87 resources");
  std::thread b(job, u"CVC12RES.DLL", RGB(0, 0, 255), u"C12 resources");
  a.join();
  b.join();
  EXPECT_EQ(right.load(), 40);
  EXPECT_EQ(Monitor::GetPrtResModule(), nullptr) << "both freed at their last use";
}

TEST_F(MonitorTest, PrinterResourcesFallBackToRespackAndComeOnlyFromTheDriverDirectory) {
  WritePrtRes("cvb87res.res", 30, 10, RGB(255, 0, 0), u"B87 resources", true);
  // A module named with a directory is still looked up in the driver
  // directory only.
  fs::create_directories(root() / "elsewhere");
  // With the file moved, the paths below name the place where it really is, yet both must fail.
  fs::rename(Drivers() / "cvb87res.res", root() / "elsewhere" / "cvb87res.res");
  EXPECT_EQ(Monitor::MonUsePrtRes(u"..\\elsewhere\\CVB87RES.DLL"), 0);
  EXPECT_EQ(Monitor::MonUsePrtRes((root() / "elsewhere" / "CVB87RES.DLL").u16string().c_str()), 0);
  fs::rename(root() / "elsewhere" / "cvb87res.res", Drivers() / "cvb87res.res");
  // The same path as above now succeeds, because only its file name is used and the file is back
  // in the driver directory.
  ASSERT_EQ(Monitor::MonUsePrtRes(u"..\\elsewhere\\CVB87RES.DLL"), 1);
  EXPECT_EQ(Monitor::GetPrtResUsage(), 1);
  // Each failed use above showed a message box. Clearing the log lets the end of the test expect
  // exactly two.
  ui::test::ClearScript();

  HBITMAP frame = Monitor::MonLoadPrtResBitmap(101);  // not in the module: RESPACK's guide frame
  EXPECT_NE(frame, nullptr);
  DeleteObject(frame);
  EXPECT_EQ(Monitor::MonLoadPrtResBitmap(0), nullptr);
  EXPECT_NE(Monitor::MonLoadPrtResResource(Id(1), Id(100)), nullptr);
  // "#1" is the text form of a numeric id and must find the same resource as Id(1).
  EXPECT_NE(Monitor::MonLoadPrtResResource(u"#1", u"#100"), nullptr);
  EXPECT_EQ(Monitor::MonLoadPrtResResource(Id(2), Id(100)), nullptr);

  // Templates and menus: the printer's own first, then RESPACK's.
  CSResource about = Monitor::MonLoadTemplate(Id(101));
  ASSERT_NE(about, nullptr);
  win::DialogTemplate t;
  ASSERT_EQ(win::DecodeDialogTemplate({static_cast<const uint8_t*>(CSLockResource(about)), about->size}, &t),
            win::Status::Ok);
  // The caption is the text written into the module, so template 101 came from the printer's file
  // and not from RESPACK.
  EXPECT_EQ(t.caption, u"B87 resources");
  CSFreeResource(about);
  // The module has no template 117, so this one falls back to RESPACK.
  ASSERT_NE(MonLoadTemplate(nullptr, Id(117)), nullptr) << "RESPACK's error dialog";
  HMENU menu = Monitor::MonLoadMenu(Id(300));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemID(menu, 0), 1201u);
  DestroyMenu(menu);
  Monitor::MonFreePrtRes();
  EXPECT_EQ(Monitor::MonLoadPrtResResource(Id(1), Id(100)), nullptr) << "no module in use";

  // A module that cannot be loaded: a system-modal box with the
  // out-of-memory text and the box's default caption, and no module in use.
  EXPECT_EQ(Monitor::MonUsePrtRes(u"OTHER.DLL"), 0);
  EXPECT_EQ(Monitor::MonUsePrtRes(u""), 0);
  const auto boxes = ui::test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, Monitor::OutOfMemoryText());
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_TRUE(boxes[0].type & MB_SYSTEMMODAL);
  EXPECT_EQ(Monitor::GetPrtResModule(), nullptr);
}

TEST_F(MonitorTest, TheLibraryEndFreesThePrinterResourceModulesStillInUse) {
  WritePrtRes("cvb87res.res", 30, 10, RGB(255, 0, 0), u"B87 resources");
  ASSERT_EQ(Monitor::MonUsePrtRes(u"CVB87RES.DLL"), 1);
  // A second use, so the end of the library has to free the module whatever its count.
  ASSERT_EQ(Monitor::MonUsePrtRes(u"CVB87RES.DLL"), 1);
  Monitor::MonDeInit();
  EXPECT_EQ(Monitor::GetPrtResModule(), nullptr);
  Monitor::MonFreePrtRes();  // a use given back after the end does nothing
  // Black instead of red, so a module kept over the restart would be noticed.
  WritePrtRes("cvb87res.res", 30, 10, RGB(0, 0, 0), u"B87 resources");
  Monitor::MonInit(nullptr);
  ASSERT_EQ(Monitor::MonUsePrtRes(u"CVB87RES.DLL"), 1);
  // The two uses from before the end are forgotten: the count starts again at 1.
  EXPECT_EQ(Monitor::GetPrtResUsage(), 1);
  HBITMAP pic = Monitor::MonLoadPrtResBitmap(71);
  EXPECT_EQ(BitmapPixel(pic, 1, 1), RGB(0, 0, 0)) << "read afresh";
  DeleteObject(pic);
  Monitor::MonFreePrtRes();
}

// ---- colours and the logo ------------------------------------------------------------

class SysColours {
 public:
  SysColours() {
    for (int i = 0; i < 3; ++i) saved_[i] = GetSysColor(kIndexes[i]);
  }
  // Puts the colours back even when an ASSERT leaves the test early; the system colours would
  // otherwise stay changed for later tests.
  ~SysColours() { SetSysColors(3, kIndexes, saved_); }
  void Set(COLORREF face, COLORREF shadow, COLORREF highlight) {
    // The order has to match kIndexes: face, shadow, highlight.
    const COLORREF c[3] = {face, shadow, highlight};
    SetSysColors(3, kIndexes, c);
  }

 private:
  static constexpr int kIndexes[3] = {COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT};
  COLORREF saved_[3];
};

TEST_F(MonitorTest, TheLogoTakesTheButtonColoursAndIsRecolouredAfterAChange) {
  // Declared before the probe, so the colours are restored after the probe has gone.
  SysColours colours;
  LogoProbe probe;
  // In the logo: the background at (0, 0), a shadow line at row 14 and a
  // highlight line at row 15 under the word.
  probe.Draw(Monitor::MonDrawCVLogoXP);
  EXPECT_EQ(probe.At(0, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(probe.At(40, 14), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(probe.At(40, 15), GetSysColor(COLOR_BTNHIGHLIGHT));
  const COLORREF brand = probe.At(5, 5);

  // None of these is the 192 grey the logo is stored with, so a recoloured picture cannot be
  // mistaken for the plain one.
  colours.Set(RGB(236, 233, 216), RGB(172, 168, 153), RGB(255, 255, 250));
  Monitor::InitColors(nullptr);  // prepared already: nothing changes
  probe.Draw(Monitor::MonDrawCVLogoXP);
  // The system face colour has already changed, but the prepared logo keeps the earlier one until
  // MonUpdateColors is called.
  EXPECT_EQ(probe.At(0, 0), RGB(192, 192, 192));

  Monitor::MonUpdateColors(nullptr);
  probe.Draw(Monitor::MonDrawCVLogoXP);
  EXPECT_EQ(probe.At(0, 0), RGB(236, 233, 216));
  EXPECT_EQ(probe.At(40, 14), RGB(172, 168, 153));
  EXPECT_EQ(probe.At(40, 15), RGB(255, 255, 250));
  EXPECT_EQ(probe.At(5, 5), brand) << "the logo's own colours stay";
  // The opposite corner, the last pixel of the 80 x 20 logo, shows that the recolouring covers the
  // whole picture.
  EXPECT_EQ(probe.At(79, 19), RGB(236, 233, 216));

  Monitor::MonUpdateColors(nullptr);  // no change since: nothing to do
  probe.Draw(Monitor::MonDrawCVLogoXP);
  EXPECT_EQ(probe.At(0, 0), RGB(236, 233, 216));
  ASSERT_NE(Monitor::FaceBrush(), nullptr);
  LOGBRUSH lb;
  // The brush used for dialog backgrounds has to follow the same change as the logo, or the two
  // would not match.
  GetObjectW(Monitor::FaceBrush(), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, RGB(236, 233, 216));

  // The plain logo keeps its own grey.
  probe.Draw(Monitor::MonDrawCVLogo);
  EXPECT_EQ(probe.At(0, 0), RGB(192, 192, 192));
  EXPECT_EQ(probe.At(5, 5), brand);
}

// ---- boxes and the About dialog ---------------------------------------------------------

TEST_F(MonitorTest, MessageBoxesTakeStringIdsAndOnlyRealOwners) {
  HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr, nullptr,
                               nullptr, nullptr);
  // Answers for the first two boxes, in order. The three after them have no answer set and end
  // with OK.
  ui::test::AnswerMessageBoxes({IDCANCEL, IDRETRY});
  EXPECT_EQ(Monitor::MonDoMessage(owner, Id(0x540), Id(0x440), MB_OKCANCEL | MB_ICONEXCLAMATION | 0x10000), IDCANCEL);
  // The value is no window, so the box is shown without an owner instead of failing.
  EXPECT_EQ(Monitor::MonDoMessage(HwndFromValue(0x7FFF1234), u"Port", u"Try again?", MB_RETRYCANCEL), IDRETRY);
  // A record made here, not by MonUseMonitor, is enough: the free form takes the owner from its
  // window field.
  MonitorClientRecord client;
  client.window = owner;
  // Id(0) is a null pointer and gives an empty text.
  EXPECT_EQ(MonDoMessage(&client, u"Status", Id(0), MB_OK), IDOK);
  EXPECT_EQ(MonDoMessage(nullptr, Id(0), u"text", MB_OK), IDOK);
  // The largest value that still counts as an id and not as a pointer to text.
  EXPECT_EQ(Monitor::MonDoMessage(nullptr, Id(0xFFFF), u"text", MB_OK), IDOK);  // the highest string id
  const auto boxes = ui::test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].caption, Respack(0x540));
  EXPECT_EQ(boxes[0].text, Respack(0x440));
  EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONEXCLAMATION) << "only the low 16 bits";
  EXPECT_EQ(boxes[1].owner, nullptr) << "a value that is no window";
  EXPECT_EQ(boxes[1].text, u"Try again?");
  EXPECT_EQ(boxes[2].owner, owner) << "the client's window";
  EXPECT_EQ(boxes[2].text, u"");
  EXPECT_EQ(boxes[3].owner, nullptr);
  EXPECT_EQ(boxes[3].caption, u"");
  EXPECT_EQ(boxes[4].caption, Respack(0xFFFF));
  DestroyWindow(owner);
}

TEST_F(MonitorTest, TheAboutDialogShowsTheLogoTheVersionLineAndEndsWithOK) {
  // TRUE as the last argument skips the dialog. No action is queued here to end one.
  EXPECT_EQ(Monitor::MonDoAbout(nullptr, nullptr, TRUE), 0) << "skipped";
  EXPECT_TRUE(ui::test::MessageBoxLog().empty());

  HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
  // Shows that the action ran; a dialog that did not appear would otherwise leave all its checks
  // undone without a failure.
  bool looked = false;
  ui::test::WhenIdle([&] {
    HWND dlg = ui::test::ModalDialog();
    ASSERT_NE(dlg, nullptr);
    looked = true;
    EXPECT_FALSE(IsWindowEnabled(owner)) << "modal to its owner";
    EXPECT_EQ(GetWindowText(dlg), u"About the CV Brevant C12 Printer");
    EXPECT_EQ(GetWindowText(GetDlgItem(dlg, 5788)), u"Brevant Printing System - Version 11.0");
    // The texts in the normal dialog font, the button in the template's.
    LOGFONTW text_font, button_font;
    GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, 5783, WM_GETFONT, 0, 0)), sizeof text_font,
               &text_font);
    GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, IDOK, WM_GETFONT, 0, 0)), sizeof button_font,
               &button_font);
    EXPECT_EQ(text_font.lfWeight, FW_NORMAL);
    EXPECT_EQ(button_font.lfWeight, FW_BOLD);
    // Centred on the desktop.
    RECT r;
    GetWindowRect(dlg, &r);
    // Halving whole pixels can be off by one when a width or height is odd, so a difference of 1
    // is allowed.
    EXPECT_LE(std::abs((r.left + r.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2), 1);
    EXPECT_LE(std::abs((r.top + r.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2), 1);
    EXPECT_EQ(GetForegroundWindow(), dlg);

    const fs::path png = testing_support::TestBinDir() / "snapshots" / "about_dialog.png";
    fs::create_directories(png.parent_path());
    ASSERT_EQ(SnapshotWindow(dlg, png), win::Status::Ok);
    ASSERT_TRUE(fs::exists(png));
    // The owner-drawn logo is there, in the button colours.
    RECT logo;
    GetWindowRect(GetDlgItem(dlg, 5781), &logo);
    // The window DC counts from the dialog's corner, so the screen coordinates of the logo are
    // reduced by r.left and r.top.
    HDC screen = GetWindowDC(dlg);
    int blue = 0;
    for (int y = logo.top; y < logo.bottom; ++y)
      for (int x = logo.left; x < logo.right; ++x)
        if (GetPixel(screen, x - r.left, y - r.top) == RGB(0x1F, 0x3F, 0x9F)) ++blue;
    ReleaseDC(dlg, screen);
    EXPECT_GT(blue, 100);
    // A change of the system colours reaches the dialog, which prepares the
    // shared colours again.
    {
      // The block restores the colours while the dialog is still open, before OK is pressed.
      SysColours colours;
      colours.Set(RGB(212, 208, 200), RGB(128, 128, 128), RGB(255, 255, 255));
      LOGBRUSH lb;
      // Nothing here calls MonUpdateColors: the new brush colour comes from the dialog's own
      // answer to the change.
      GetObjectW(Monitor::FaceBrush(), sizeof lb, &lb);
      EXPECT_EQ(lb.lbColor, RGB(212, 208, 200));
    }
    ui::test::PressDlgItem(dlg, IDOK);
  });
  EXPECT_EQ(Monitor::MonDoAbout(owner, u"About the CV Brevant C12 Printer", FALSE), 0);
  EXPECT_TRUE(looked);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Closing from the window menu ends it too.
  ui::test::WhenIdle([] { ui::test::Close(ui::test::ModalDialog()); });
  // An owner that is no window is left out here too, and a null title is accepted.
  EXPECT_EQ(Monitor::MonDoAbout(HwndFromValue(0x7FFF0001), nullptr, FALSE), 0);
  // The queued close was used up, so a dialog did appear.
  EXPECT_EQ(ui::test::PendingActions(), 0u);
  DestroyWindow(owner);
}

// ---- the plain exports ---------------------------------------------------------------------

TEST_F(MonitorTest, ThePlainFormsAreFoundByName) {
  win::Module* dlgsvc = nullptr;
  ASSERT_EQ(win::Module::Load(u"DLGSVC.DLL", &dlgsvc), win::Status::Ok);
  for (const char* name : {"MonLoadString", "MonResourceString", "MonLoadErrorString", "MonLoadErrorCaption",
                           "MonLoadErrorBitmap", "MonLoadPrtResBitmap", "MonLoadMenu", "MonLoadTemplate",
                           "MonUsePrtRes", "MonDoMessage"})
    EXPECT_NE(dlgsvc->Symbol(name), nullptr) << name;
  using ResourceString = int (*)(uint32_t, char16_t*, int);
  // The cast is unchecked, so the alias has to follow the signature of the export.
  auto resource_string = reinterpret_cast<ResourceString>(dlgsvc->Symbol("MonResourceString"));
  char16_t buf[32];
  // 2484 is 2480 plus index 4, the file of the C12, and its name has 11 characters.
  ASSERT_EQ(resource_string(2484, buf, 32), 11);
  EXPECT_EQ(std::u16string(buf), u"MODCAP4.CVC");
  // The pointer taken from the module must not be called after this.
  win::Module::Free(dlgsvc);
}

}  // namespace
