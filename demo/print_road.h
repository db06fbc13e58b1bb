#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo/page_source.h"
#include "engine/dev_cont.h"

namespace demo {

class RecordedPage;

// Colour rows per band; the black layer's bands cover the same rows.
inline constexpr uint32_t kBandRows = 64;

// One job on the demo printer: its model, print quality, media and, once
// set up, the job context and the page's printable area at the colour
// resolution.
struct PrintJob {
  std::u16string printer = u"Brevant Demo";
  std::u16string port = u"LPT1:";
  std::u16string model;
  uint16_t quality = 1;  // 0 best, 1 normal, 2 draft
  uint16_t media = 0x0C00;  // plain paper
  bool rastx = false;       // colour bands of bytes go through the renderer RASTX
  uint16_t testHeader = 0;  // the printer's "TestHeader": 1 or 2 stamps the job's settings on the page
  std::optional<uint16_t> testHeaderBefore;  // the setting the run replaced, put back when the job goes
  bool keepDefaults = false;  // a printer that is there keeps its default device mode

  std::unique_ptr<DeviceContext> context;
  PUBLICPAGEDATA page{};
  uint32_t width = 0;  // printable colour pixels
  uint32_t height = 0;

  PrintJob();
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
};

// Releases the job's context and its virtual printer; the page data and
// sizes stay.
void ReleaseContext(PrintJob& job);

// Installs the printer on its port (which feeds the simulated printer) and
// makes the job's context from the model's defaults.
bool SetUpPrinter(PrintJob& job, std::string* error);

// Records the page into the two layers of `recorded` as the job's context
// and resolutions shape them: colour in bands of three planes of
// `colour_bits` (1 or 8; with job.rastx, bytes rendered by RASTX), black
// in one-bit bands.
bool RecordPage(const PrintJob& job, PageSource& page, uint8_t colour_bits, RecordedPage& recorded,
                std::string* error);

// Prints the page as one job through the virtual printer; the bytes the
// printer was sent come back through stream.
bool PrintPage(PrintJob& job, PageSource& page, std::vector<uint8_t>* stream, std::string* error);

// What the simulated printer printed from the stream, as PNG files of the
// job's whole sheet: the first sheet at png_path, sheet N after it beside
// it with "-N" added to its name; their number through `sheets`.
bool PrintedPicture(const std::vector<uint8_t>& stream, const PrintJob& job, const std::string& png_path,
                    std::string* error, size_t* sheets = nullptr);

}  // namespace demo
