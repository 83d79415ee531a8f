#include "engine/Debug.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

TEST(DebugTest, ControlBytesFromOutsideAreEscaped) {
  EXPECT_EQ(engine::Debug::Escape("plain"), "plain");
  EXPECT_EQ(engine::Debug::Escape("\x1b[2Jname\r\nforged\x7f"), "\\x1b[2Jname\\x0d\\x0aforged\\x7f");
  EXPECT_EQ(engine::Debug::Escape(std::string("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(engine::Debug::Escape("遊戲"), "遊戲");  // UTF-8 stays as it is

  testsupport::LogCapture log;
  engine::Debug::LogError("Load \x1b[31mred\r and\n\tmore");
  // A message keeps its own line feeds and tabs; other control bytes are escaped.
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Load \\x1b[31mred\\x0d and\n\tmore"));
}

}  // namespace
