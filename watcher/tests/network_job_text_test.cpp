// Whose job a shared printer prints, and where its codes may be shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/testing/root_fixture.h"
#include "platform/win/identity.h"
#include "watcher/lib/info_dialog.h"
#include "watcher/lib/network_job_text.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_poll.h"

namespace {

using testing_support::RootTest;

TEST_F(RootTest, AJobIdTextTellsWhoseJobPrintsAndWhenTheOwnJobIsDone) {
  PrinterContext c;
  c.Attach(u"Office", u"NET1:");
  c.portType = kPortNetwork;
  std::snprintf(c.devState.jobUser, sizeof c.devState.jobUser, "ANNA");

  TakeJobIdText(c, "0000abcdDESK7ANNA", "DESK7ANNA");
  EXPECT_STREQ(c.jobIdText, "0000abcdDESK7ANNA");
  EXPECT_EQ(c.jobStamp, 0xABCDu);
  EXPECT_EQ(std::u16string(c.jobUser), u"ANNA");
  EXPECT_EQ(std::u16string(c.jobComputer), win::ComputerName()) << "the own job";
  EXPECT_EQ(c.devState.jobOpen, 1u);
  EXPECT_EQ(c.jobOtherComputer, 0u);
  EXPECT_EQ(c.jobDoneNotice, 0u);

  // The printer moves on to another computer's job: the own one is done.
  TakeJobIdText(c, "0000abceLAB2BEN", "DESK7ANNA");
  EXPECT_EQ(c.jobDoneNotice, 1u);
  EXPECT_EQ(c.jobOtherComputer, 1u);
  EXPECT_EQ(c.jobComputer[0], 0);
  c.jobDoneNotice = 0;

  // No job id text any more: the display is reset and the stamp forgotten;
  // another computer's job ending is no job-done notice here.
  TakeJobIdText(c, "", "DESK7ANNA");
  EXPECT_EQ(c.jobStamp, 0u);
  EXPECT_EQ(c.jobIdText[0], 0);
  EXPECT_EQ(c.devState.jobOpen, 0u);
  EXPECT_EQ(c.jobDoneNotice, 0u);

  // The own job followed by the next own job (a new stamp) is done too.
  TakeJobIdText(c, "0000abcdDESK7ANNA", "DESK7ANNA");
  TakeJobIdText(c, "0000abd0DESK7ANNA", "DESK7ANNA");
  EXPECT_EQ(c.jobDoneNotice, 1u);
}

TEST(NetworkRules, WhereACodeMayBeShown) {
  struct Case {
    PORTTYPE port;
    bool notices_off, remote, remote_owner, job_open, other_job;
    bool shown;
  } cases[] = {
      {kPortParallel, false, false, false, true, true, true},  // not a network port
      {kPortNetwork, true, true, false, true, false, true},    // "NwJobs" 2: no network rules
      {kPortNetwork, false, true, false, true, false, false},  // a remote printer, another user's job
      {kPortNetwork, false, true, true, true, false, true},    // its own user's job
      {kPortNetwork, false, true, false, false, false, true},  // no job open
      {kPortNetwork, false, false, false, true, true, false},  // a local printer with another computer's job
      {kPortNetwork, false, false, false, true, false, true},
  };
  for (const Case& k : cases) {
    PrinterContext c;
    c.Attach(k.remote ? u"\\\\server\\Office" : u"Office", u"NET1:");
    c.portType = k.port;
    c.devState.networkNoticesOff = k.notices_off;
    c.jobRemoteOwner = k.remote_owner;
    c.devState.jobOpen = k.job_open;
    if (k.other_job) {
      std::snprintf(c.jobIdText, sizeof c.jobIdText, "0000abcdLAB2BEN");
      c.jobOtherComputer = 1;
    }
    EXPECT_EQ(NetworkAllowsShowing(c), k.shown) << &k - cases;
    // A code the rules keep back is not given to the error display.
    ShowStatusCode(c, 0x21100040, 2707, 1);
    EXPECT_EQ(c.shownCode != 0, k.shown) << &k - cases;
  }
}

}  // namespace
