// Numbers of the status monitor that a user or a peer sees: how long a job
// status text may grow.
#include <gtest/gtest.h>

#include <string>

#include "watcher/lib/job_status_text.h"

namespace {

TEST(WatcherPinnedValues, AJobStatusTextIsCutTo255Characters) {
  struct Case {
    size_t message;
    size_t length;
  } cases[] = {{242, 255}, {241, 254}, {400, 255}};
  for (const Case& c : cases)
    EXPECT_EQ(FormatJobStatusText(std::u16string(c.message, u'x').c_str(), 30, 0x12345678).size(), c.length)
        << c.message;
}

}  // namespace
