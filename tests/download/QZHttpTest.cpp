/*
 * Runs QZHttp against a local server and checks what text becomes on the way out and what bytes
 * become on the way in. Post reduces its text to ASCII before sending; Get picks a decoding from
 * the byte order mark of the body. DecodeBody and ToAscii are also tested directly with malformed
 * input, without a server. The last tests cover failures, as C++ exceptions and as Lua errors.
 */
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
  // Handlers read and write the fixture's fields, so a test sets body_ before calling Get and
  // looks at the received headers after Post has returned.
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
  // The length must count the converted bytes: 27 here, while the same text in UTF-8 takes 35
  // because its four non-ASCII characters need 12 bytes.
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

// Malformed text in either direction: each bad unit becomes one replacement
// character, and the rest of the text survives.
TEST(QZHttpTextTest, BodiesDecodeWithOneReplacementPerBadUnit) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  } cases[] = {
      {"UTF-16 LE lone high surrogate", std::string("\xFF\xFE\x3D\xD8" "A\0", 6), bad + "A"},
      {"UTF-16 LE lone low surrogate", std::string("\xFF\xFE\x00\xDE" "A\0", 6), bad + "A"},
      {"UTF-16 LE high surrogate at the end", std::string("\xFF\xFE" "A\0\x3D\xD8", 6), "A" + bad},
      {"UTF-16 LE high surrogate and an odd byte", std::string("\xFF\xFE\x3D\xD8" "A", 5), bad + bad},
      {"UTF-16 BE surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "😀"},
      {"UTF-16 BE odd length", std::string("\xFE\xFF\0A\0", 5), "A" + bad},
      {"UTF-16 noncharacter kept", std::string("\xFF\xFE\xFF\xFF", 4), "\xEF\xBF\xBF"},
      {"UTF-16 inner mark kept", std::string("\xFF\xFE\xFF\xFE" "A\0", 6), "\xEF\xBB\xBF" "A"},
      {"UTF-16 LE NUL first reads as the UTF-32 mark", std::string("\xFF\xFE\0\0" "A\0", 6), bad},
      {"UTF-32 BE", std::string("\0\0\xFE\xFF\0\x01\xF6\x00", 8), "😀"},
      {"UTF-32 LE beyond Unicode", std::string("\xFF\xFE\0\0\0\0\x11\0" "A\0\0\0", 12), bad + "A"},
      {"UTF-32 LE surrogate", std::string("\xFF\xFE\0\0\0\xD8\0\0", 8), bad},
      {"UTF-32 LE three bytes left", std::string("\xFF\xFE\0\0" "A\0\0\0" "B\0\0", 11), "A" + bad},
      {"UTF-32 LE NUL", std::string("\xFF\xFE\0\0\0\0\0\0", 8), std::string(1, '\0')},
      {"UTF-8 without a mark passes unchanged", "\xC3(\x80", "\xC3(\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The span carries the full size, so NUL bytes inside the body reach the decoder.
    EXPECT_EQ(QZHttp::DecodeBody(std::span(reinterpret_cast<const std::uint8_t*>(c.body.data()), c.body.size())), c.text);
  }
}

TEST(QZHttpTextTest, AsciiHasOneQuestionMarkPerCharacterOrStrayByte) {
  struct Case {
    const char* what;
    std::string text;
    std::string ascii;
  } cases[] = {
      {"ASCII and NUL pass", std::string("a\0b~", 4), std::string("a\0b~", 4)},
      {"two and four byte characters", "é😀k", "??k"},
      {"truncated sequence at the end", "a\xE2\x82", "a??"},
      {"stray continuation byte", "\x80" "A", "?A"},
      {"lead byte without its continuation", "\xE2" "A", "?A"},
      {"overlong form", "\xC0\x80" "A", "?A"},
      {"encoded surrogate", "\xED\xA0\x80", "?"},
      {"beyond Unicode", "\xF5\x80\x80\x80", "?"},
      {"lead bytes that start nothing", "\xF8\xFF", "??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = QZHttp::ToAscii(c.text);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.ascii);
  }
}

TEST_F(QZHttpTest, FailuresReachTheCallerNamingTheAddress) {
  server_.RespondWithStatus("/broken", 500);
  // Covers a server error, a path without a handler and a port where normally nothing listens, so
  // both bad statuses and failed connections must throw with the address in the message.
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
  // The bindings go into the registry before Start, so that QZHttp exists when the script runs.
  qz::RegisterQZHttpBindings(lua.registry());
  lua.Start();
  body_ = "pong";
  // The colon call passes the instance as a hidden first argument and the dot call does not, so
  // the binding must accept both. Results go into globals so that they can be read from C++
  // afterwards.
  lua.DoString("local http = QZHttp.New()\n"
               "r1 = http:Get('" + server_.Url("/body") + "')\n"
               "r2 = QZHttp.Post('" + server_.Url("/echo") + "', '{\"a\":\"中\"}')\n",
               "test");
  lua_getglobal(lua.L(), "r1");
  EXPECT_STREQ(lua_tostring(lua.L(), -1), "pong");
  lua_getglobal(lua.L(), "r2");
  EXPECT_STREQ(lua_tostring(lua.L(), -1), "{\"a\":\"?\"}");
  // Each lua_getglobal pushed one value; popping both leaves the stack as it was before the next
  // script runs.
  lua_pop(lua.L(), 2);
  server_.RespondWithStatus("/down", 500);
  EXPECT_THROW(lua.DoString("QZHttp.Get('" + server_.Url("/down") + "')", "test"), qz::LuaError);
}

}  // namespace
