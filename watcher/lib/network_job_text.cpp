/*
 * Keeps a printer context's job fields in step with the job id text the printer reports. The
 * network refresh queries that text over the link, and on failure starts the retry timer and
 * leaves the job fields alone. Otherwise the text is compared with the job held before, which also
 * decides whether a job-done notice is due.
 */
#include "watcher/lib/network_job_text.h"

#include <cstring>
#include <ctime>

#include "platform/win/identity.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/retry_timer.h"
#include "watcher/lib/spooler_watch.h"
#include "watcher/lib/status_dialog.h"
#include "watcher/lib/status_poll.h"
#include "watcher/lib/vp_link.h"

namespace {

constexpr uint32_t kQueryJobId = 20;

// The first 8 characters are the stamp and the rest must equal the tag: "0000003Cabc" is own for
// the tag "abc". An empty tag matches nothing.
bool OwnJob(const std::string& text, const std::string& own_tag) {
  return !own_tag.empty() && text.size() > 8 && text.compare(8, std::string::npos, own_tag) == 0;
}

}  // namespace

void TakeJobIdText(PrinterContext& c, const std::string& text, const std::string& own_tag) {
  const uint32_t old_stamp = c.jobStamp;
  // Taken before the fields are overwritten. jobOtherComputer is also 0 when there is no job,
  // hence the test of the text.
  const bool was_own = !c.jobOtherComputer && c.jobIdText[0];
  bool changed = false;
  bool own = false;
  if (!text.empty()) {
    c.jobUser[0] = c.jobComputer[0] = 0;
    std::snprintf(c.jobIdText, sizeof c.jobIdText, "%s", text.c_str());
    own = OwnJob(text, own_tag);
    c.jobStamp = LeadingHex(c.jobIdText, 8);
    changed = old_stamp != 0 && c.jobStamp != old_stamp;
    CopyBounded(c.jobTimeText, TimeText(static_cast<std::time_t>(c.jobStamp)).c_str());
    const char* user = c.devState.jobUser;
    const size_t n = strnlen(user, sizeof c.devState.jobUser);
    size_t i = 0;
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 where plain char is signed;
    // the bound leaves room for the terminator.
    for (; i < n && i + 1 < sizeof c.jobUser / sizeof c.jobUser[0]; ++i) c.jobUser[i] = static_cast<unsigned char>(user[i]);
    c.jobUser[i] = 0;
    c.jobOtherComputer = own ? 0 : 1;
    if (own) {
      CopyBounded(c.jobComputer, win::ComputerName().c_str());
      c.devState.jobOpen = 1;
    }
  } else {
    c.jobIdText[0] = 0;
    c.jobOtherComputer = 0;
    if (!c.devState.eventError) ResetJobDisplay(c);
    changed = old_stamp != 0;
    c.jobStamp = 0;
  }
  // An own job counts as done when the text empties, turns to another's job or carries a new
  // stamp; the same text again raises nothing.
  if (was_own && (!own || changed)) c.jobDoneNotice = 1;
}

void NetworkJobTextRefresh(PrinterContext& c, const std::string& own_tag) {
  if (c.portType != kPortNetwork || c.printerRemote || c.networkNotice || !c.link) return;
  if (c.link->FindState(&c.devState, 0, kQueryJobId) != 0) {
    StartRetryTimer(c);
    return;
  }
  TakeJobIdText(c, std::string(c.devState.jobId, strnlen(c.devState.jobId, sizeof c.devState.jobId)), own_tag);
}
