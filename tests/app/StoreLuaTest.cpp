// The phone services end to end: qzclient lua scripted by a store file.
#include <gtest/gtest.h>

#include <string>

#include "support/CommandDocs.h"
#include "support/TestSupport.h"

namespace {

// Each test gets its own temporary folder, so stores and scripts of different tests never mix. The
// tests judge a run by its exit status and by what the script or the program printed.
class StoreLuaTest : public ::testing::Test {
 protected:
  // Runs the script with the store; what it printed.
  testsupport::ProgramRun Run(const std::string& store, const std::string& script) {
    // A second Run in the same test overwrites both files, so the two runs share a folder but not
    // a store or a script.
    testsupport::WriteFile(dir_ / "store.json", store);
    testsupport::WriteFile(dir_ / "script.lua", script);
    return testsupport::RunBuiltProgram(
        "qzclient", {"lua", "--data", (dir_ / "data").string(), "--store", (dir_ / "store.json").string(),
                     (dir_ / "script.lua").string()});
  }
  testsupport::TempDir dir_;
};

// Results arrive a frame after the call, so each script waits in a task.
constexpr const char* kPurchase = R"(
local H = ClientHost.LuaHelper
coroutine.start(function()
  H.InitIAP(function(order, product, signature, json) print("success " .. product .. " " .. order:sub(1, 4)) end,
            function(err, code) print("fail " .. err .. " " .. code) end,
            function(order, product) print("owned " .. product .. " " .. order) end,
            {"points_100", "points_500"}, "PUBLIC-KEY")
  coroutine.step(2)
  H.BuyPoint(tonumber(arg[1] or "1"))
  coroutine.step(2)
  H.QueryReceipt()
  coroutine.step(2)
end)
)";

// Run passes nothing after the script's path, so arg[1] is nil and the script buys item 1, which
// the store lets succeed as points_100.
TEST_F(StoreLuaTest, APurchaseThatSucceedsAndOneThatFails) {
  const std::string store = R"({"billing": {"products": ["points_100", "points_500"],
    "purchases": {"points_500": {"outcome": "fail", "error": "Card declined", "response": 7}}}})";
  auto ok = Run(store, kPurchase);
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find("success points_100 GPA."), std::string::npos) << ok.out;
  std::string failing = kPurchase;
  // The 13 characters arg[1] or "1" become "2", so the script calls tonumber("2") and buys
  // points_500. If kPurchase is reworded, find returns npos and replace throws std::out_of_range.
  failing.replace(failing.find("arg[1] or \"1\""), 13, "\"2\"");
  auto declined = Run(store, failing);
  ASSERT_EQ(declined.status, 0) << declined.err;
  EXPECT_NE(declined.out.find("fail Card declined 7"), std::string::npos) << declined.out;
  EXPECT_EQ(declined.out.find("success"), std::string::npos) << declined.out;
}

// The inventory lists the products in the reverse of their order under "products", so the position
// check shows that the callbacks follow the inventory.
TEST_F(StoreLuaTest, AnInventoryOfTwoUnconsumedPurchasesCallsBackTwiceInOrder) {
  auto run = Run(R"({"billing": {"products": ["points_100", "points_500"], "inventory": ["points_500", "points_100"],
                      "purchases": {"points_100": {"outcome": "cancel"}}}})",
                 kPurchase);
  ASSERT_EQ(run.status, 0) << run.err;
  auto first = run.out.find("owned points_500");
  auto second = run.out.find("owned points_100");
  ASSERT_NE(first, std::string::npos) << run.out;
  ASSERT_NE(second, std::string::npos) << run.out;
  EXPECT_LT(first, second);
  EXPECT_NE(run.out.find("fail User canceled. 1"), std::string::npos) << "the cancelled purchase: " << run.out;
}

TEST_F(StoreLuaTest, ACancelledMyCardPaymentReachesTheFailCallback) {
  auto run = Run(R"({"mycard": {"outcome": "cancel"}})", R"(
coroutine.start(function()
  ClientHost.LuaHelper.InitMyCard(function() print("paid") end, function(text) print("not paid " .. text) end)
  ClientHost.LuaHelper.BuyMyCard("AUTH-7", "MyCardReceiver", true)
  coroutine.step(3)
end)
)");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("not paid {\"ReturnCode\":\"-1\""), std::string::npos) << run.out;
  // The fail callback's line also contains "paid", but followed by a space. Only the success
  // callback prints "paid" right before the line end.
  EXPECT_EQ(run.out.find("paid\n"), std::string::npos) << run.out;
}

TEST_F(StoreLuaTest, AStoreFileThatIsNotJsonFailsTheRunWithOneLine) {
  // The script would print at once if it started, so the absent "never" shows that the store is
  // read first.
  auto run = Run("{ nope", "print('never')");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("store.json is not JSON"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("never"), std::string::npos);
}

}  // namespace
