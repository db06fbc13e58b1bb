// The I/O manager's internal boxes reach the window layer: a box that a test
// answers by script is answered with the scripted button and logged.
#include <gtest/gtest.h>

#include "engine/ioman.h"
#include "engine/tests/recording_path.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"

namespace {

TEST(IOManWindowBox, AScriptedAnswerReachesTheBoxOfTheIOManager) {
  ui::test::ClearScript();
  ui::test::AnswerMessageBoxes({ui::IDCANCEL});
  alignas(8) unsigned char job[8] = {};
  bool ok = false;
  auto log = std::make_shared<engine_test::PathLog>();
  IOMan io(std::make_unique<engine_test::RecordingPath>(log), reinterpret_cast<DeviceContext*>(job), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(io.DoWork(), 0);
  const auto boxes = ui::test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"IOMan DoWork");
  EXPECT_EQ(boxes[0].text, u"invalid case");
  EXPECT_EQ(boxes[0].answer, ui::IDCANCEL);
  ui::test::ClearScript();
}

}  // namespace
