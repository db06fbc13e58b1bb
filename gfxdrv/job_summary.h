#pragma once
// The job summary shown before a job's first page prints: the user checks
// or changes copies, media, quality and grey printing, asks for the print
// preview, turns the summary off for later jobs, or cancels the job.
#include <cstdint>

struct DeviceContext;

// Bits of the job's option word that the summary reads and sets.
inline constexpr uint32_t kOptionPreview = 0x10000;
inline constexpr uint32_t kOptionSummary = 0x20000;
// The low 16 bits: seconds before an unattended dialog goes on; these two
// values mean "never".
inline constexpr uint16_t kNoAutoContinue = 60000;

// How long a dialog waits for a user who never answers before the job
// prints anyway (the engine's prompt wait).
inline constexpr uint32_t kUserWaitCeilingMs = 30u * 60u * 1000u;

// Runs the summary modally on a copy of the job's context and copies back
// copies, the option word and (edited in place) the page's quality, grey
// flag and media. 1 to go on printing (also when there is no template),
// 0 when the user cancelled.
uint16_t ShowJobSummaryDialog(DeviceContext* job);

// The quality a media's quality class (its record's word at byte 4) gives
// when it is chosen in the summary: class 1 best (0), class 4 fast (2),
// any other normal (1).
uint16_t QualityForClass(uint16_t quality_class);
