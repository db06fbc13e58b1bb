#pragma once
// Whether a capability file offers only what the halftoning library can
// print. Every media of the file is taken at every quality a job can ask
// for, with every content class and pen set, through the print mode the
// engine would read (a quality the media replaces becomes its default);
// where the engine would halftone that print mode's bands, the library is
// handed the configuration the engine would hand it, in colour and in grey
// and at every intensity, and must take it.
#include <cstdint>
#include <string>
#include <vector>

class HTModule;

namespace modcap {

// One offered combination that does not halftone.
struct Refusal {
  uint16_t media = 0;
  uint16_t quality = 0;  // as the job asks for it
  uint16_t content = 0;  // 10-12
  uint16_t pen = 0;      // 20-22
  uint16_t grey = 0;
  uint16_t intensity = 0;
  int32_t status = 0;  // the library's (or the engine's) answer
};

// A refusal in words, for the build log.
std::string Describe(const Refusal& r);

// Checks the capability file at `path` with the halftoning library behind
// `ht` (ready, with a job open). False, with `error`, when the file cannot
// be read or does not hold what the engine reads.
bool CheckFile(const std::string& path, HTModule& ht, std::vector<Refusal>* refusals, std::string* error);

}  // namespace modcap
