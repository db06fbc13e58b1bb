// The capability reader on arbitrary files: every query of the object made
// from the file must stay inside the file and inside its buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "monitor/vp_cap.h"
#include "platform/win/message_box.h"

namespace {

int32_t Quiet(uint32_t, const char16_t*, const char16_t*, uint32_t) { return win::kIdOk; }

// The capability reader takes its file by the model's name from the
// printer-driver directory, so each input is that file. The run's root is
// removed at exit.
const std::filesystem::path& CapFile() {
  // Both statics are built once, on the first input, and the root comes first because the lambda
  // below takes its path; every later call returns the same path.
  static const fuzz::ScratchRoot root("fuzz-capfile-");
  static const std::filesystem::path file = [] {
    win::SetMessageBoxHandler(Quiet);
    return std::filesystem::path(root.path()) / "drivers" / "MODCAP1.CVC";
  }();
  return file;
}

// The input serves twice: it is the file behind the object, and its first twelve bytes also supply
// arguments, so one input can pair a table with the key that looks it up.
void Query(VPCapabilities* c, const uint8_t* data, size_t size) {
  // Reads two bytes at i, low byte first, so 34 12 (hex) gives 0x1234; gives 0 unless both bytes
  // lie within the input.
  auto pick = [&](size_t i) -> uint16_t { return size > i + 1 ? uint16_t(data[i] | data[i + 1] << 8) : 0; };
  char16_t text[300];
  Version v;
  c->GetVPCVersion(&v);
  c->GetFriendlyName(text, 300);
  c->GetRealName(text, 300);
  c->GetModelName(text, 300);
  c->GetPrtResFileName(text, 300);
  uint16_t w16;
  uint32_t w32;
  c->GetPrinterIndex(&w16);
  c->GetDotwellIndex(&w16);
  BASICINFO bi;
  c->GetBasicInfo(&bi);
  DEFAULTS d;
  c->GetDefaults(&d);
  EncapsulatorData e;
  c->GetEncapsulatorData(&e);
  DataCommPathData p;
  c->GetDataCommPathData(&p);
  PAPERINFO pi;
  c->GetPaperInfo(&pi);
  LINKINFO li;
  c->GetLinkInfo(&li);
  UISETTINGS ui;
  c->GetUISettings(&ui);
  c->GetUIFlags(&w32);
  c->GetBillBoardTemplate(&w16);
  uint16_t ids[10];
  c->GetUITemplates(ids, 10);
  for (uint32_t code = 300; code < 327; ++code) c->FindVideo(code, text, 14);
  for (EVENT_TYPE ev = 0; ev < 66; ++ev) {
    EventInfo info;
    c->GetEventInfo(ev, &info);
  }
  std::vector<uint8_t> buf(65536);
  for (uint16_t kind = 3; kind <= 8; ++kind) {
    GPDPARAMS g{kind, 0, 0, 0};
    // The first request is read only if its stats call returned 0; the second takes its fields
    // straight from the input, with no such check before it.
    if (c->GetPrinterDataStats(&g) == 0) c->GetPrtData(&g, buf.data(), uint32_t(buf.size()));
    GPDPARAMS h{kind, pick(0), pick(2), 1};
    c->GetPrtData(&h, buf.data(), uint32_t(buf.size()));
  }
  c->GetEscapeSize(&w16);
  // The division rounds down, so the extra entry keeps the table at 65536 bytes or more; the call
  // is given the table's real size in bytes.
  std::vector<EscapeEntry> table(65536 / sizeof(EscapeEntry) + 1);
  c->FillEscapeInfo(table.data(), uint32_t(table.size() * sizeof(EscapeEntry)), buf.data(), uint32_t(buf.size()));
  for (uint16_t media : {uint16_t(0x0C00), pick(4), pick(6)}) {
    for (uint16_t q = 0; q < 4; ++q) {
      // The call gets a pointer to a copy, so whatever it writes there cannot disturb the loop's
      // counter.
      uint16_t quality = q;
      c->IsValidMediaType(media, &quality);
      Res_2d r;
      c->GetGDIRes(media, q, 1, &r);
      PrintMode pm;
      for (uint16_t a = 10; a <= 12; ++a) c->GetPrintMode(&pm, media, a, q, uint16_t(20 + q));
    }
  }
  for (uint16_t paper = 0; paper < 33; ++paper)
    for (uint16_t res : {75, 300, 2400}) {
      PAPERFORMAT f;
      // Even paper numbers go with 1 and odd ones with 2, and the last two arguments come from
      // input bytes 8 to 11.
      c->GetPaperFormat(&f, paper, res, res, uint16_t(1 + paper % 2), pick(8), pick(10));
    }
  PAPERRANGE range;
  c->GetCustomPaperRange(&range, 600, 150);
  for (uint16_t cls : {0, 1, 2, 4, 32, 0x300, 0x8001, 0x8020, 0x8010}) {
    // Made anew for each class, so no result of the previous query carries over.
    PAPERLIST list{};
    list.paperClass = cls;
    c->GetPaperList(&list);
  }
  for (uint16_t paper = 0; paper < 32; ++paper) c->GetBillboardMaxSize(&w16, paper, pick(8), pick(10));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput(CapFile().string(), data, size);
  VPCapabilities* caps = nullptr;
  // Queries run only on a return of 0; otherwise caps may still be null.
  if (VPCapabilities::VPCapGetPointer(caps, u"CV Brevant B87 Printer", u"") == 0) Query(caps, data, size);
  // Runs for rejected inputs too, since the next input reuses the same path and model name.
  VPCapCacheEnd();
  return 0;
}
