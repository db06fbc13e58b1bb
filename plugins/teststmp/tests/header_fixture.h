#pragma once
#include <cstring>

#include "engine/dev_cont.h"

// A job context and page of known settings, the same for every test of the
// header.
struct HeaderFixture {
  DeviceContext dc;
  PUBLICPAGEDATA page{};

  HeaderFixture() {
    dc.sizeMark = kDCStoredSize;
    dc.pageData = &page;
    dc.capabilities = reinterpret_cast<decltype(dc.capabilities)>(this);  // only its presence is asked for
    std::memcpy(dc.documentName, u"Report", sizeof(u"Report"));
    dc.copyCount = 3;
    dc.multiCopy = 1;
    dc.layoutMode = 8;
    dc.enlargeFactor = 6;
    dc.mirror = 1;
    dc.duplexMode = 2;
    dc.savePages = 1;
    dc.spillHandle = 5;
    dc.spillLength = 1234;
    dc.upscaling = 1;
    page.pageWord2 = 1;
    page.pageFlags = 1;
    page.quality = 0;
    page.orientation = 2;
    page.paperSize = 9;
    page.pageWord24 = 9;
    page.media = 4098;
    page.halftoning = 3;
    page.intensity = 4;
    page.modeSelector = 22;
    page.contentClass = 11;
    Put16(4, 600), Put16(6, 600), Put16(8, 1);      // black render
    Put16(10, 300), Put16(12, 300), Put16(14, 64);  // colour render
    Put16(16, 2);                                   // render lists
    Put32(18, 6);                                   // halftone kind
    Put32(22, 3);                                   // black fill
    page.printMode.bytes[26] = 5;                   // shingling
    Put32(30, 1), Put32(38, 7);                     // rK, UCR
    Put16(46, 4);                                   // dyes
    Put32(48, 0), Put16(52, 600), Put16(54, 600), Put16(56, 16);  // black print
    Put32(68, 1), Put16(72, 300), Put16(74, 300), Put16(76, 2);   // colour print
    Put16(108, 5);
    page.printMode.bytes[110] = 0xA1;
  }
  void Put16(size_t at, uint16_t v) {
    page.printMode.bytes[at] = uint8_t(v);
    page.printMode.bytes[at + 1] = uint8_t(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) page.printMode.bytes[at + i] = uint8_t(v >> (8 * i));
  }
};
