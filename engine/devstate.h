#pragma once
#include <cstdint>

// The device state that the status monitor hands to
// VirtualPrinter::FindState. The virtual printer writes the job-open flag,
// the document-name pointer and the page count; the device encapsulator the
// fields of its queries; the rest belongs to the status monitor. The record
// stays inside one process, so it holds a native pointer and keeps its fields
// in their order rather than at fixed offsets.
struct _devstate {
  uint16_t monitorWord = 0;
  uint32_t jobOpen = 0;                     // 1 while a job is open
  const char16_t* documentName = nullptr;   // documentText while a job is open, else null
  uint32_t cleared = 0;                     // 0 after every query
  uint32_t valid = 0;                       // 1 after every query
  uint32_t eventError = 0;                  // the head event's error code: the status shown
  uint16_t bandPosition = 0;                // query 1: the progress value
  uint32_t query3 = 0;
  char16_t text[64] = {};                   // query 4
  uint16_t query5 = 0;
  uint8_t monitorArea1[126] = {};
  uint32_t query6 = 0;
  uint8_t monitorArea2[15] = {};
  uint32_t eventType = 0;                   // the head event's type; read back by answers 7-9
  uint32_t remote = 0;                      // 1 when the job's port is not local
  uint8_t monitorArea3[13] = {};
  uint32_t networkNoticesOff = 0;           // written by the status monitor
  uint16_t pageCount = 0;                   // the open job's page count, 0 without a job
  char deviceId[256] = {};                  // query 18
  char blockMessage[64] = {};               // query 19: the printer's error text
  char jobId[12] = {};                      // query 20
  char jobUser[564] = {};                   // query 20
  // 1 once the open job's printer has said how it is: until then a state
  // of 0 stands for nothing heard, not for a printer that is well.
  uint32_t printerHeard = 0;
  // The open job's document name as FindState found it: a job on another
  // thread may end and the next one rename the printer's own copy while the
  // status monitor still reads this one.
  char16_t documentText[64] = {};
};
