/*
 * Exercises the store, payment, login and analytics functions that scripts call, over local kits
 * whose outcomes are written in JSON. A typical test configures the kits, runs a Lua chunk that
 * registers callbacks, steps the frame loop so that the results can arrive, and reads the globals
 * the callbacks wrote. The kits, the purchase function and the analytics account are static, which
 * is why Configure comes before any script call. Analytics are checked through the records in
 * analytics.jsonl in the host's data folder. The last test loads faulty store files and checks the
 * error texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "lua/LuaTestHost.h"
#include "services/Analytics.h"
#include "services/CashFlowManager.h"
#include "services/MyCard.h"
#include "services/QZFacebook.h"
#include "services/kits/Kits.h"
#include "services/kits/LocalStore.h"
#include "support/TestSupport.h"

namespace {

using luatest::LuaTestHost;
using qz::kits::Kits;
using qz::kits::StoreConfig;

// A Lua host over a local store scripted by the given JSON.
class PlatformServicesTest : public testing::Test {
 protected:
  // Besides replacing the kits, this clears two statics. Without that, a purchase function from an
  // earlier test would still be set when BuyPoint is tried before InitIAP, and account numbers
  // would carry over.
  void Configure(const char* storeJson) {
    Kits::Configure(StoreConfig::Parse(nlohmann::json::parse(storeJson)));
    qz::CashFlowManager::cashFlowFunction = nullptr;
    qz::TalkingDataSDK::account = 0;
  }
  // Results arrive on later frames, so asserting right after a call would see the old state. Three
  // frames leave room for a chain of such steps.
  void Frames(int count = 3) {
    for (int i = 0; i < count; ++i) host.loop().Step();
  }
  // Takes any Lua expression, so "#results" or a string match works as well as a plain name.
  std::string Global(const std::string& name) { return host.Eval("return " + name); }

  LuaTestHost host;
  // Capturing starts after the host is built, as members are constructed in the order they are
  // declared.
  testsupport::LogCapture log;
};

// points_100 has no entry under purchases and therefore succeeds, while points_500 fails with the
// given text and response code. Both are in the inventory, so a query finds both whatever a
// purchase would do.
constexpr const char* kStore = R"({
  "billing": {"products": ["points_100", "points_500"], "inventory": ["points_100", "points_500"],
              "purchases": {"points_500": {"outcome": "fail", "error": "Card declined", "response": 7}}},
  "mycard": {"outcome": "completed"}
})";

// Each callback adds one line to results, starting with ok, fail or owned, so one list shows which
// callback ran, how often and in what order. Running the chunk again empties the list. The order
// of the product table matters: BuyPoint(1) means points_100 and BuyPoint(2) means points_500.
constexpr const char* kInitIAP =
    "results = {} "
    "ClientHost.LuaHelper.InitIAP("
    "  function(order, product, signature, json) results[#results + 1] = 'ok ' .. product .. ' ' .. order:sub(1, 4) .. ' ' .. #signature end,"
    "  function(err, code) results[#results + 1] = 'fail ' .. err .. ' ' .. code end,"
    "  function(order, product, signature, json) results[#results + 1] = 'owned ' .. product .. ' ' .. order end,"
    "  {'points_100', 'points_500'}, 'PUBLIC-KEY')";

TEST_F(PlatformServicesTest, APurchaseThatSucceedsIsConsumed) {
  Configure(kStore);
  host.Run(kInitIAP);
  Frames();
  EXPECT_TRUE(log.Contains("billingSupportedEvent"));
  host.Run("ClientHost.LuaHelper.BuyPoint(1)");
  EXPECT_EQ(Global("#results"), "0") << "results arrive a frame later";
  Frames();
  // The line holds the product, the first four characters of the order id and the length of the
  // signature, so ids may vary from run to run.
  EXPECT_EQ(Global("results[1]"), "ok points_100 GPA. 344");
  // A purchase stays unconsumed until the script finishes it; only this call leads to the consume
  // event.
  host.Run("ClientHost.LuaHelper.FinishBuy('points_100')");
  Frames();
  EXPECT_TRUE(log.Contains("consumePurchaseSucceededEvent"));
}

TEST_F(PlatformServicesTest, APurchaseThatFailsReportsTheErrorAndResponseCode) {
  Configure(kStore);
  host.Run(kInitIAP);
  Frames();
  host.Run("ClientHost.LuaHelper.BuyPoint(2)");
  Frames();
  EXPECT_EQ(Global("results[1]"), "fail Card declined 7");
}

TEST_F(PlatformServicesTest, ProductNumbersOutsideTheListBuyNothing) {
  Configure(kStore);
  // No InitIAP has run yet, so the call must end in a logged error and not in a crash.
  host.Run("ClientHost.LuaHelper.BuyPoint(1)");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "cashFlowFunction == null"));
  host.Run(kInitIAP);
  Frames();
  // Script numbers start at 1 and are turned into an index by subtracting one: 0 becomes -1 and 3
  // becomes 2, both outside the two products at 0 and 1.
  host.Run("ClientHost.LuaHelper.BuyPoint(0) ClientHost.LuaHelper.BuyPoint(3)");
  Frames();
  EXPECT_TRUE(log.Contains("No Index : -1"));
  EXPECT_TRUE(log.Contains("No Index : 2"));
  EXPECT_EQ(Global("#results"), "0");
}

TEST_F(PlatformServicesTest, InitialisingTwiceSubscribesOnce) {
  Configure(kStore);
  host.Run(kInitIAP);
  // Both sets of callbacks write to the same global list, so a doubled subscription would show up
  // as two lines for one purchase.
  host.Run(kInitIAP);
  Frames();
  EXPECT_EQ(Kits::billing().SubscriberCount(), 1);
  host.Run("ClientHost.LuaHelper.BuyPoint(1)");
  Frames();
  EXPECT_EQ(Global("#results"), "1") << "one success callback, not two";
}

TEST_F(PlatformServicesTest, AnInventoryQueryCallsBackOncePerUnconsumedPurchaseInOrder) {
  Configure(kStore);
  host.Run(kInitIAP);
  Frames();
  host.Run("ClientHost.LuaHelper.QueryReceipt()");
  Frames();
  EXPECT_EQ(Global("#results"), "2");
  // The pattern picks out the product alone, leaving the order id uncompared.
  EXPECT_EQ(Global("results[1]:match('^owned (%S+)')"), "points_100");
  EXPECT_EQ(Global("results[2]:match('^owned (%S+)')"), "points_500");
}

TEST_F(PlatformServicesTest, MyCardResultsGoToSuccessOnlyForReturnCodeOneAndPayResultThree) {
  struct Case {
    const char* store;
    const char* expected;
  };
  // The first row keeps the default result, which counts as success. The next two change one field
  // each, which shows that either field alone is enough to fail. Cancelling yields a return code
  // of -1.
  const Case cases[] = {
      {R"({"mycard": {"outcome": "completed"}})", "success"},
      {R"({"mycard": {"outcome": "completed", "result": {"PayResult": "0"}}})", "fail {"},
      {R"({"mycard": {"outcome": "completed", "result": {"ReturnCode": "0"}}})", "fail {"},
      {R"({"mycard": {"outcome": "cancel"}})", "fail {\"ReturnCode\":\"-1\""},
  };
  for (const Case& c : cases) {
    Configure(c.store);
    // Clearing the outcome first keeps the result of the previous round from passing for this one.
    host.Run(
        "outcome = nil ClientHost.LuaHelper.InitMyCard(function() outcome = 'success' end, "
        "function(text) outcome = 'fail ' .. text end) "
        "ClientHost.LuaHelper.BuyMyCard('AUTH-1', 'MyCardReceiver', true)");
    Frames();
    EXPECT_TRUE(Global("outcome").starts_with(c.expected)) << c.store << ": " << Global("outcome");
  }
  // After the loop the global still holds the last row's result, the cancelled payment.
  EXPECT_NE(Global("outcome").find("Cancel"), std::string::npos);
}

TEST_F(PlatformServicesTest, AMyCardPaymentForAnotherReceiverReachesNobody) {
  Configure(R"({"mycard": {"outcome": "completed"}})");
  // The payment itself completes, but its result is addressed to a receiver by name, and neither
  // callback belongs to that one.
  host.Run(
      "outcome = 'none' ClientHost.LuaHelper.InitMyCard(function() outcome = 'success' end, function() outcome = 'fail' end) "
      "ClientHost.LuaHelper.BuyMyCard('AUTH-1', 'SomeOtherObject', false)");
  Frames();
  EXPECT_EQ(Global("outcome"), "none");
}

TEST_F(PlatformServicesTest, FacebookLoginTextsInTheirOrder) {
  // The listed logins are used up one per call, in order, so the expected texts below follow the
  // same order.
  Configure(R"({"facebook": {"logins": [{"outcome": "null"}, {"outcome": "error", "error": "network"},
                                         {"outcome": "cancelled"}, {"outcome": "empty"},
                                         {"outcome": "success", "userId": "42", "token": "TOKEN"}]}})");
  std::vector<std::string> texts;
  for (int i = 0; i < 5; ++i) {
    // Resetting the text makes a login that never calls back show up as "nil" and not as the
    // previous answer.
    host.Run("said = nil QZFacebook.Login(function(text) said = text end, {'public_profile', 'email'})");
    Frames();
    texts.push_back(Global("said"));
  }
  // Success is reported as an empty text; any other text is a failure to show.
  EXPECT_EQ(texts, (std::vector<std::string>{"Null Response !!", "Error !! network", "Cancelled !!",
                                             "Empty Response !!", ""}));
  EXPECT_EQ(Global("QZFacebook.userId"), "42");
  EXPECT_EQ(Global("QZFacebook.accessToken"), "TOKEN");
  // The cast to a reference throws if another provider is in use, which fails the test at this
  // point.
  auto& provider = dynamic_cast<qz::kits::LocalIdentityProvider&>(Kits::facebook());
  EXPECT_EQ(provider.logOuts(), 5) << "every login logs the current user out first";
  EXPECT_EQ(provider.activations(), 1) << "the SDK is initialised and the app activated once";
  host.Run("QZFacebook.Init()");
  Frames();
  EXPECT_EQ(provider.activations(), 1);
}

TEST_F(PlatformServicesTest, AppleSignInNeverSignsInHere) {
  Configure("{}");
  // The attempt is logged, yet the callback stays uncalled, so scripts must not wait for it here.
  host.Run("called = false QZAppleSignIn.Login(function() called = true end)");
  Frames();
  EXPECT_EQ(Global("called"), "false");
  EXPECT_EQ(Global("QZAppleSignIn.IsLoggedIn"), "false");
  EXPECT_TRUE(log.Contains("[AppleSignInManager] Calling LogIn"));
}

TEST_F(PlatformServicesTest, AnalyticsActOnTheKeptAccountAndAreRecorded) {
  Configure("{}");
  // Drops whatever was recorded before, so that only the calls below are searched.
  std::filesystem::remove(host.data().path() / "analytics.jsonl");
  host.Run(
      "TalkingDataSDK.SetServer('s1') TalkingDataSDK.SetAccount('player-7') TalkingDataSDK.SetLevel(12) "
      "TalkingDataSDK.OnChargeRequest('order-1', 'points_100', 150, 'TWD', 100, 'GooglePlay') "
      "KochavaSDK.SendEvent('purchase', '{\"price\":150}') "
      "local e = Kochava.Event(Kochava.EventType.Purchase) e:SetCustomValue('price', 150) KochavaSDK.SendEvent(e)");
  std::string recorded = testsupport::ReadFile(host.data().path() / "analytics.jsonl");
  // The first argument is the account number kept between calls: 0 while no account is set, 1 once
  // SetAccount has run. The order of the script calls therefore decides what is recorded.
  EXPECT_NE(recorded.find(R"({"op":"TalkingData.SetServer","args":[0,"s1"])"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"({"op":"TalkingData.SetLevel","args":[1,12])"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"("args":["order-1","points_100",150.0,"TWD",100.0,"GooglePlay"])"), std::string::npos)
      << recorded;
  // A custom value of an event is recorded as text, "150", whereas the charge above keeps its
  // amounts as numbers.
  EXPECT_NE(recorded.find(R"({"op":"Kochava.SendEvent","args":["Purchase",{"price":"150"}])"), std::string::npos)
      << recorded;
}

TEST_F(PlatformServicesTest, KochavaConfigurationChoosesItsGuidAndStartsTheTracker) {
  Configure("{}");
  struct Case {
    std::string android, kindle;
    bool isKindle;
    std::string expected;
  };
  // The Kindle id counts only when isKindle is set. Otherwise the Android id is taken, and the
  // development id fills in when that one is empty, even if a Kindle id is present, as in the last
  // row.
  for (const Case& c : {Case{"", "", false, "DEV"}, Case{"AND", "", false, "AND"}, Case{"AND", "KIN", true, "KIN"},
                        Case{"AND", "KIN", false, "AND"}, Case{"", "KIN", false, "DEV"}}) {
    qz::KochavaConfiguration configuration;
    configuration.appGUID_Development = "DEV";
    configuration.appGUID_Android = c.android;
    configuration.appGUID_Kindle = c.kindle;
    configuration.isKindle = c.isKindle;
    EXPECT_EQ(configuration.ChooseGuid(), c.expected);
  }
  std::filesystem::remove(host.data().path() / "analytics.jsonl");
  auto object = engine::GameObject::Create("kochava");
  // Adding the component is enough to start the tracker; no frame is stepped before the records
  // are read.
  auto* configuration = object->AddComponent<qz::KochavaConfiguration>();
  (void)configuration;
  std::string recorded = testsupport::ReadFile(host.data().path() / "analytics.jsonl");
  std::vector<std::string> order;
  for (const char* op : {"SetLogLevel", "SetAppGuid", "SetRetrieveAttribution", "SetAppLimitAdTracking",
                         "SetPartnerName", "Initialize"})
    order.push_back(op);
  std::size_t at = 0;
  for (const auto& op : order) {
    // Each search begins where the previous name was found, so a call recorded too early counts as
    // missing. The assertion stops at the first gap, since later searches would have no valid
    // starting point.
    std::size_t found = recorded.find("Kochava." + op, at);
    ASSERT_NE(found, std::string::npos) << op << " missing or out of order:\n" << recorded;
    at = found;
  }
}

}  // namespace

namespace {

TEST(StoreConfigTest, BadStoreFilesAreRefusedWithTheirReason) {
  testsupport::TempDir dir;
  struct Case {
    const char* text;
    const char* says;
  };
  // The rows fail at different depths: text that does not parse, a wrong top-level type, an
  // unknown value and a field of the wrong type.
  for (const Case& c : {Case{"not json", "is not JSON"}, Case{"[1, 2]", "must be a JSON object"},
                        Case{R"({"billing": {"purchases": {"p": {"outcome": "maybe"}}}})", "unknown outcome \"maybe\""},
                        Case{R"({"billing": {"products": "p1"}})", "wrong type"}}) {
    testsupport::WriteFile(dir / "store.json", c.text);
    // Only StoreConfigError is caught, so a raw exception from the JSON library would escape and
    // fail the test. The message has to name the file along with the reason.
    try {
      qz::kits::StoreConfig::Load(dir / "store.json");
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const qz::kits::StoreConfigError& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos) << failure.what();
      EXPECT_NE(std::string(failure.what()).find("store.json"), std::string::npos) << failure.what();
    }
  }
}

}  // namespace
