// The spooler's job list: job fields, status and parameters texts, pause
// and resume, change notifications, and the same jobs seen from another
// process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/identity.h"
#include "platform/win/text.h"

namespace {

// Gives the tests two printers that write to files, and fixed computer and user names, because the
// expected texts below contain DESKPC and ada. Handles from Open stay in open_ until TearDown,
// also when a test stops early at an ASSERT.
class JobList : public testing_support::RootTest {
 protected:
  void SetUp() override {
    // The root has to exist before AddPrinter can store printers in it.
    RootTest::SetUp();
    ::setenv("BREVANT_COMPUTERNAME", "DESKPC", 1);
    ::setenv("BREVANT_USERNAME", "ada", 1);
    ASSERT_EQ(spl::AddPrinter({u"Office", u"C:\\out.prn", u"CV Brevant B87 Printer", {}, {}}), 0u);
    ASSERT_EQ(spl::AddPrinter({u"Other", u"C:\\other.prn", u"CV Brevant B87 Printer", {}, {}}), 0u);
  }
  void TearDown() override {
    // Handles are closed while the root and the names still stand, since closing one with an
    // unfinished job still has work to do there.
    for (spl::HANDLE h : open_) spl::ClosePrinter(h);
    ::unsetenv("BREVANT_COMPUTERNAME");
    ::unsetenv("BREVANT_USERNAME");
    RootTest::TearDown();
  }
  spl::HANDLE Open(const char16_t* name) {
    spl::HANDLE h = nullptr;
    EXPECT_NE(spl::OpenPrinterW(name, &h, nullptr), 0) << spl::GetLastError();
    open_.push_back(h);
    return h;
  }
  // Returns the job's id, or 0 on failure. The null datatype makes the job RAW, as the first test
  // reads back.
  static uint32_t Start(spl::HANDLE h, const char16_t* document) {
    spl::DOC_INFO_1W info{document, nullptr, nullptr};
    return spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&info));
  }
  // The printer's jobs through EnumJobsW, asked as a caller does: the size
  // first, then the records.
  static std::vector<spl::JOB_INFO_2W> Enum(spl::HANDLE h, std::vector<uint64_t>* store, uint32_t first = 0,
                                            uint32_t count = 100) {
    uint32_t needed = 0, returned = 0;
    const spl::BOOL sized = spl::EnumJobsW(h, first, count, 2, nullptr, 0, &needed, &returned);
    // An empty list needs no bytes, so its sizing call succeeds; a list with jobs fails that call
    // and reports the size.
    EXPECT_EQ(sized != 0, needed == 0);
    // One word more than the whole words in needed, so the buffer is aligned and 1 to 8 bytes
    // larger than asked: 40 bytes needed give 6 words, or 48 bytes.
    store->assign(needed / 8 + 1, 0);
    EXPECT_NE(spl::EnumJobsW(h, first, count, 2, reinterpret_cast<uint8_t*>(store->data()),
                             static_cast<uint32_t>(store->size() * 8), &needed, &returned),
              0);
    const auto* jobs = reinterpret_cast<const spl::JOB_INFO_2W*>(store->data());
    // The structs are copied but their text is not, so the caller owns store and must read the
    // strings before filling it again.
    return {jobs, jobs + returned};
  }
  // Null and empty text look alike after this, so a test that cares about null compares the
  // pointer itself.
  static std::u16string Text(const char16_t* s) { return s ? s : u""; }

  std::vector<spl::HANDLE> open_;
};

TEST_F(JobList, AJobIsListedWithItsFieldsFromStartToDelivery) {
  spl::HANDLE writer = Open(u"Office");
  // The different case shows that a printer is found whatever the case of its name.
  spl::HANDLE queue = Open(u"office");
  std::vector<uint64_t> store;
  EXPECT_TRUE(Enum(queue, &store).empty());

  const uint32_t first = Start(writer, u"Minutes");
  ASSERT_NE(first, 0u);
  // The first handle is busy with its open document, so a second job at the same time needs a
  // handle of its own.
  spl::HANDLE second_writer = Open(u"Office");
  const uint32_t second = Start(second_writer, u"Agenda");
  spl::HANDLE other = Open(u"Other");
  ASSERT_NE(Start(other, u"Elsewhere"), 0u);

  std::vector<spl::JOB_INFO_2W> jobs = Enum(queue, &store);
  ASSERT_EQ(jobs.size(), 2u) << "only this printer's jobs";
  EXPECT_EQ(jobs[0].JobId, first);
  EXPECT_EQ(jobs[1].JobId, second);
  EXPECT_EQ(Text(jobs[0].pDocument), u"Minutes");
  EXPECT_EQ(Text(jobs[0].pPrinterName), u"Office");
  EXPECT_EQ(Text(jobs[0].pMachineName), u"\\\\DESKPC");
  EXPECT_EQ(Text(jobs[0].pUserName), u"ada");
  EXPECT_EQ(Text(jobs[0].pDatatype), u"RAW");
  EXPECT_EQ(jobs[0].pStatus, nullptr);
  // No printer serves its port: it waits for no turn, and goes to its
  // port as it spools.
  EXPECT_EQ(jobs[0].Status, spl::JOB_STATUS_SPOOLING | spl::JOB_STATUS_PRINTING);
  // Position counts from 1, but the first argument of EnumJobsW counts from 0: starting at 1 below
  // yields the job at position 2.
  EXPECT_EQ(jobs[0].Position, 1u);
  EXPECT_EQ(jobs[1].Position, 2u);
  // The time comes from the real clock, so the test can only set a lower bound.
  EXPECT_GE(jobs[0].Submitted.wYear, 2024);
  EXPECT_EQ(Enum(queue, &store, 1, 5).at(0).JobId, second) << "from a position on";
  // Starting just past the last job is an empty answer, not an error; Enum itself checks that the
  // call succeeds.
  EXPECT_TRUE(Enum(queue, &store, 2, 5).empty());

  // cJobs counts them.
  std::vector<uint64_t> info(512);
  uint32_t needed = 0;
  ASSERT_NE(spl::GetPrinterW(queue, 2, reinterpret_cast<uint8_t*>(info.data()), 4096, &needed), 0);
  EXPECT_EQ(reinterpret_cast<const spl::PRINTER_INFO_2W*>(info.data())->cJobs, 2u);

  // Ending the document delivers it, and a delivered job leaves the list at once. Its id is then
  // unknown to GetJobW, which answers ERROR_INVALID_PARAMETER.
  ASSERT_NE(spl::EndDocPrinter(writer), 0);
  jobs = Enum(queue, &store);
  ASSERT_EQ(jobs.size(), 1u) << "delivered";
  EXPECT_EQ(jobs[0].JobId, second);
  EXPECT_EQ(spl::GetJobW(queue, first, 2, reinterpret_cast<uint8_t*>(info.data()), 4096, &needed), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
}

TEST_F(JobList, StatusAndParametersTextsPauseAndResume) {
  spl::HANDLE writer = Open(u"Office");
  spl::HANDLE queue = Open(u"Office");
  const uint32_t id = Start(writer, u"Minutes");
  std::vector<uint64_t> buffer(512);
  // Every call refills the same buffer, so the text of an earlier result is lost with the next
  // get(). The checks below copy it through Text within the same expression.
  auto get = [&]() -> spl::JOB_INFO_2W {
    uint32_t needed = 0;
    EXPECT_NE(spl::GetJobW(queue, id, 2, reinterpret_cast<uint8_t*>(buffer.data()), 4096, &needed), 0);
    return *reinterpret_cast<const spl::JOB_INFO_2W*>(buffer.data());
  };

  spl::JOB_INFO_2W change{};
  std::u16string status = u"Out of paper [30]221b0052";
  change.pStatus = status.data();
  change.pParameters = status.data();
  // Command 0 at level 2 changes the texts and leaves the job's state alone.
  ASSERT_NE(spl::SetJobW(queue, id, 2, reinterpret_cast<const uint8_t*>(&change), 0), 0);
  EXPECT_EQ(Text(get().pStatus), status);
  EXPECT_EQ(Text(get().pParameters), status);

  // A null member keeps its text; an over-long text is cut to 255.
  std::u16string longer(600, u'x');
  change.pStatus = longer.data();
  change.pParameters = nullptr;
  ASSERT_NE(spl::SetJobW(queue, id, 2, reinterpret_cast<const uint8_t*>(&change), 0), 0);
  EXPECT_EQ(Text(get().pStatus), std::u16string(255, u'x'));
  EXPECT_EQ(Text(get().pParameters), status);

  ASSERT_NE(spl::SetJobW(queue, id, 0, nullptr, spl::JOB_CONTROL_PAUSE), 0);
  // Pausing adds a bit to the state instead of replacing it, so resuming can return to exactly the
  // earlier value.
  EXPECT_EQ(get().Status, spl::JOB_STATUS_SPOOLING | spl::JOB_STATUS_PRINTING | spl::JOB_STATUS_PAUSED);
  ASSERT_NE(spl::SetJobW(queue, id, 0, nullptr, spl::JOB_CONTROL_RESUME), 0);
  EXPECT_EQ(get().Status, spl::JOB_STATUS_SPOOLING | spl::JOB_STATUS_PRINTING);

  // A level-2 change with the cancel command: the texts, then the cancel.
  std::u16string cancelled = u"Cancelled [10]00000000";
  change.pStatus = cancelled.data();
  // pParameters is still null from the step before, so this changes the status text alone.
  ASSERT_NE(spl::SetJobW(queue, id, 2, reinterpret_cast<const uint8_t*>(&change), spl::JOB_CONTROL_CANCEL), 0);
  EXPECT_EQ(Text(get().pStatus), cancelled);
  // The cancelled job can still be read because its writer has not ended the document; until then
  // it is marked as deleting and refuses further writes.
  EXPECT_TRUE(get().Status & spl::JOB_STATUS_DELETING);
  uint32_t written = 0;
  EXPECT_EQ(spl::WritePrinter(writer, "x", 1, &written), 0);

  EXPECT_EQ(spl::SetJobW(queue, id, 2, nullptr, 0), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(spl::SetJobW(queue, id, 0, nullptr, 0), 0) << "level 0 needs a command";
}

TEST_F(JobList, ChangeNotificationsSignalJobChangesOfTheirPrinter) {
  spl::HANDLE queue = Open(u"Office");
  spl::CHANGE_HANDLE change = spl::FindFirstPrinterChangeNotification(queue, 0x7777FFFF, 0, nullptr);
  ASSERT_NE(change, nullptr);
  // The server is opened by the computer's name in another case. Its handle watches the jobs of
  // all printers, while the first watches Office alone.
  spl::HANDLE server = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"\\\\deskpc", &server, nullptr), 0) << "the print server of this computer";
  open_.push_back(server);
  spl::CHANGE_HANDLE all = spl::FindFirstPrinterChangeNotification(server, 0x7777FFFF, 0, nullptr);
  ASSERT_NE(all, nullptr);
  // A timeout of 0 polls without blocking. Both must be quiet here, or the signals below would
  // prove nothing.
  EXPECT_EQ(spl::WaitForPrinterChange(change, 0), spl::WAIT_TIMEOUT);
  EXPECT_EQ(spl::WaitForPrinterChange(all, 0), spl::WAIT_TIMEOUT);

  spl::HANDLE other = Open(u"Other");
  ASSERT_NE(Start(other, u"Elsewhere"), 0u);
  EXPECT_EQ(spl::WaitForPrinterChange(change, 0), spl::WAIT_TIMEOUT) << "another printer's job";
  EXPECT_EQ(spl::WaitForPrinterChange(all, 0), spl::WAIT_OBJECT_0);

  spl::HANDLE writer = Open(u"Office");
  const uint32_t id = Start(writer, u"Minutes");
  EXPECT_EQ(spl::WaitForPrinterChange(change, 0), spl::WAIT_OBJECT_0);
  // Waiting does not use the signal up; FindNextPrinterChangeNotification reports what changed and
  // re-arms the handle.
  EXPECT_EQ(spl::WaitForPrinterChange(change, 0), spl::WAIT_OBJECT_0) << "until re-armed";
  uint32_t what = 0;
  ASSERT_NE(spl::FindNextPrinterChangeNotification(change, &what, nullptr, nullptr), 0);
  EXPECT_EQ(what, spl::PRINTER_CHANGE_JOB);
  EXPECT_EQ(spl::WaitForPrinterChange(change, 0), spl::WAIT_TIMEOUT);

  ASSERT_NE(spl::SetJobW(queue, id, 0, nullptr, spl::JOB_CONTROL_PAUSE), 0);
  EXPECT_EQ(spl::WaitForPrinterChange(change, 0), spl::WAIT_OBJECT_0);
  // Without this re-arming the pause's signal would still stand, and the check after EndDocPrinter
  // would pass whether or not delivery signals.
  ASSERT_NE(spl::FindNextPrinterChangeNotification(change, &what, nullptr, nullptr), 0);
  ASSERT_NE(spl::EndDocPrinter(writer), 0);
  EXPECT_EQ(spl::WaitForPrinterChange(change, 0), spl::WAIT_OBJECT_0) << "delivered";

  // The server handle serves no printer calls.
  uint32_t needed = 0, returned = 0;
  EXPECT_EQ(spl::EnumJobsW(server, 0, 1, 2, nullptr, 0, &needed, &returned), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_HANDLE);
  EXPECT_NE(spl::FindClosePrinterChangeNotification(change), 0);
  EXPECT_NE(spl::FindClosePrinterChangeNotification(all), 0);
  // A closed change handle is recognised as such: closing it again fails, and waiting on it
  // answers WAIT_FAILED rather than a timeout.
  EXPECT_EQ(spl::FindClosePrinterChangeNotification(change), 0);
  EXPECT_EQ(spl::WaitForPrinterChange(change, 0), spl::WAIT_FAILED);
  // server can be reused for this attempt, as its open handle is already in open_ for TearDown.
  EXPECT_EQ(spl::OpenPrinterW(u"\\\\OTHERPC", &server, nullptr), 0) << "another computer's server";
}

TEST_F(JobList, AnotherProcessSeesTheSameJobs) {
  spl::HANDLE writer = Open(u"Office");
  const uint32_t id = Start(writer, u"Minutes");
  // Without a status text the status shows in words, as in a print queue
  // (no printer serves the port: the job goes there as it spools).
  const testing_support::ProgramRun bare = testing_support::RunProgram(PRNADMIN_PATH, {"jobs"});
  // The fifth column is the status in hexadecimal, 8 for spooling plus 10 for printing, and the
  // last column spells it out.
  EXPECT_EQ(bare.out, std::to_string(id) + "\tOffice\tMinutes\tada\t18\tspooling, printing\n") << bare.err;
  spl::JOB_INFO_2W change{};
  std::u16string status = u"Printing [00]00000000";
  change.pStatus = status.data();
  ASSERT_NE(spl::SetJobW(writer, id, 2, reinterpret_cast<const uint8_t*>(&change), 0), 0);
  const testing_support::ProgramRun run = testing_support::RunProgram(PRNADMIN_PATH, {"jobs"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // A status text replaces the words in the last column, while the number before it stays.
  EXPECT_EQ(run.out, std::to_string(id) + "\tOffice\tMinutes\tada\t18\tPrinting [00]00000000\n");
  const testing_support::ProgramRun none = testing_support::RunProgram(PRNADMIN_PATH, {"jobs", "Nobody"});
  EXPECT_NE(none.exit_code, 0);
  EXPECT_NE(none.err.find("Nobody"), std::string::npos);
  // A root below a folder that is not there makes nothing.
  const std::string nowhere = (root() / "none" / "root").string();
  const testing_support::ProgramRun lost = testing_support::RunProgram(PRNADMIN_PATH, {"--root", nowhere, "list"});
  // Exit code 2 comes with a message naming the option, and the last check shows that not even the
  // parent folder was made.
  EXPECT_EQ(lost.exit_code, 2);
  EXPECT_NE(lost.err.find("--root " + nowhere), std::string::npos) << lost.err;
  EXPECT_FALSE(std::filesystem::exists(root() / "none"));
}

// Needs both variables unset at the start, since a set one would hide the name that comes from the
// root. That is one reason JobList's TearDown unsets them.
TEST(Identity, NamesComeFromTheEnvironmentOrTheRoot) {
  testing_support::TempRoot a;
  const std::u16string first = win::ComputerName();
  EXPECT_EQ(first.size(), 11u);
  EXPECT_EQ(first.substr(0, 3), u"BRV");
  {
    // The inner root takes over while it lives. When it goes the outer one is current again, and
    // its computer name must be the same as before.
    testing_support::TempRoot b;
    EXPECT_NE(win::ComputerName(), first) << "two roots are two computers";
  }
  EXPECT_EQ(win::ComputerName(), first);
  ::setenv("BREVANT_COMPUTERNAME", "lab-pc", 1);
  // A name from the environment is put into upper case.
  EXPECT_EQ(win::ComputerName(), u"LAB-PC");
  ::setenv("BREVANT_COMPUTERNAME", "bad\\name", 1);
  EXPECT_EQ(win::ComputerName(), first) << "a name with a separator is passed over";
  ::unsetenv("BREVANT_COMPUTERNAME");

  ::setenv("BREVANT_USERNAME", "SYSTEM", 1);
  char16_t name[8];
  // The size counts characters with the terminator: SYSTEM needs 6 + 1 = 7, so 3 is too small and
  // size comes back as 7.
  uint32_t size = 3;
  EXPECT_FALSE(win::GetUserNameW(name, &size));
  EXPECT_EQ(size, 7u);
  size = 8;
  ASSERT_TRUE(win::GetUserNameW(name, &size));
  EXPECT_EQ(std::u16string(name), u"SYSTEM");
  ::unsetenv("BREVANT_USERNAME");
}

}  // namespace
