#include <gtest/gtest.h>

#include <string>

#include "download/DownloadBindings.h"
#include "download/QZHttp.h"
#include "lua/binding/LuaError.h"
#include "lua/binding/LuaHeaders.h"
#include "lua/binding/LuaState.h"
#include "support/LoopbackServer.h"

namespace {

using qz::QZHttp;

// A server that answers a POST with what it received and a GET with a
// chosen body.
class QZHttpTest : public testing::Test {
 protected:
  void SetUp() override {
    server_.Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
      receivedType_ = request.get_header_value("Content-Type");
      receivedLength_ = request.get_header_value("Content-Length");
      response.set_content(request.body, "application/json");
    });
    server_.Get("/body", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(body_, "text/plain");
    });
  }

  testsupport::LoopbackServer server_;
  std::string receivedType_;
  std::string receivedLength_;
  std::string body_;
};

TEST_F(QZHttpTest, PostSendsJsonAsAsciiWithEachOtherCharacterAsAQuestionMark) {
  const std::string json = "{\"name\":\"勇者\",\"note\":\"é😀ok\"}";
  const std::string sent = "{\"name\":\"??\",\"note\":\"??ok\"}";
  EXPECT_EQ(QZHttp::Post(server_.Url("/echo"), json), sent);
  EXPECT_EQ(receivedType_, "application/json");
  EXPECT_EQ(receivedLength_, std::to_string(sent.size()));
  EXPECT_EQ(QZHttp::Post(server_.Url("/echo"), ""), "") << "an empty body comes back as the empty text";
}

TEST_F(QZHttpTest, GetDecodesTheBodyByItsByteOrderMark) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  } cases[] = {
      {"plain UTF-8", "勇者 ok", "勇者 ok"},
      {"empty", "", ""},
      {"UTF-8 mark", "\xEF\xBB\xBFok", "ok"},
      {"UTF-16 LE", std::string("\xFF\xFE" "A\0\x87\x52", 6), "A劇"},
      {"UTF-16 BE", std::string("\xFE\xFF\0A\x52\x87", 6), "A劇"},
      {"UTF-16 LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "😀"},
      {"UTF-32 LE", std::string("\xFF\xFE\0\0A\0\0\0", 8), "A"},
      {"UTF-16 odd length", std::string("\xFF\xFE" "A\0B", 5), "A\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    body_ = c.body;
    EXPECT_EQ(QZHttp::Get(server_.Url("/body")), c.text);
  }
}

TEST_F(QZHttpTest, FailuresReachTheCallerNamingTheAddress) {
  server_.RespondWithStatus("/broken", 500);
  for (const std::string& url : {server_.Url("/broken"), server_.Url("/missing"), std::string("http://127.0.0.1:1/x")}) {
    SCOPED_TRACE(url);
    try {
      QZHttp::Get(url);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find(url), std::string::npos) << failure.what();
    }
  }
  EXPECT_THROW(QZHttp::Post(server_.Url("/broken"), "{}"), std::runtime_error);
}

TEST_F(QZHttpTest, ScriptsCallBothOnTheClassOrOnAnInstanceAndSeeFailuresAsErrors) {
  qz::LuaState lua;
  qz::RegisterQZHttpBindings(lua.registry());
  lua.Start();
  body_ = "pong";
  lua.DoString("local http = QZHttp.New()\n"
               "r1 = http:Get('" + server_.Url("/body") + "')\n"
               "r2 = QZHttp.Post('" + server_.Url("/echo") + "', '{\"a\":\"中\"}')\n",
               "test");
  lua_getglobal(lua.L(), "r1");
  EXPECT_STREQ(lua_tostring(lua.L(), -1), "pong");
  lua_getglobal(lua.L(), "r2");
  EXPECT_STREQ(lua_tostring(lua.L(), -1), "{\"a\":\"?\"}");
  lua_pop(lua.L(), 2);
  server_.RespondWithStatus("/down", 500);
  EXPECT_THROW(lua.DoString("QZHttp.Get('" + server_.Url("/down") + "')", "test"), qz::LuaError);
}

}  // namespace
