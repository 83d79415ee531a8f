/*
 * Sends real requests to a server on the loopback interface, or to a file URL, and checks what the
 * request reports afterwards. The fixture registers fixed answers, among them a missing file and a
 * connection that breaks. A test creates a request through a factory function, sends it once, then
 * waits or polls until it is done and reads result, body and flags. Sending comes before waiting,
 * and the body stays empty until the end.
 */
#include "engine/WebRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/ImageCodec.h"
#include "engine/Texture2D.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using engine::WebRequest;
using testsupport::LoopbackServer;

// A 2 x 2 picture: top row red, green; bottom row blue, half-transparent white.
std::vector<std::uint8_t> SmallPng() {
  engine::DecodedImage image;
  image.width = 2;
  image.height = 2;
  image.format = engine::TextureFormat::RGBA32;
  // Four bytes a pixel in the order red, green, blue, alpha, with the top row first: 2 x 2 x 4 =
  // 16 values.
  image.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  return engine::ImageCodec::EncodePng(image);
}

class WebRequestTest : public ::testing::Test {
 protected:
  WebRequestTest() {
    server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("X-Version", "12");
      response.set_content("plain text body", "text/plain");
    });
    auto png = SmallPng();
    // The handler runs long after this constructor has returned, so it holds its own copy of the
    // bytes.
    server.Get("/picture.png", [png](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    server.RespondWithStatus("/missing.png", 404);
    // The connection breaks before the whole body has gone out. The status has arrived by then,
    // which is why the failure table pairs a connection error with code 200.
    server.ResetAfter("/broken", std::string(100000, 'b'), 10);
  }

  LoopbackServer server;
};

TEST_F(WebRequestTest, GetKeepsTextBytesAndHeaders) {
  auto request = WebRequest::Get(server.Url("/text"));
  auto operation = request->SendWebRequest();
  EXPECT_EQ(request->text(), "");  // nothing is readable before the end
  request->WaitForCompletion();
  EXPECT_TRUE(operation->isDone());
  EXPECT_EQ(operation->progress(), 1.0f);
  EXPECT_EQ(request->result(), WebRequest::Result::Success);
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->text(), "plain text body");
  EXPECT_EQ(request->data().size(), 15u);
  // The server sent the name as X-Version, so the lookup must ignore case.
  EXPECT_EQ(request->GetResponseHeader("x-version"), "12");
  EXPECT_EQ(request->downloadedBytes(), 15u);
}

// WaitForCompletion returns once the operation is done too, even when it is
// called the moment the request turns done (here: right after polling).
TEST_F(WebRequestTest, TheOperationIsDoneWhenWaitingEnds) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "small.txt", "x");
  // The gap between the request turning done and its operation turning done is tiny, so one try
  // would seldom hit it. Many rounds make a wrong order likely to show.
  for (int i = 0; i < 500; ++i) {
    auto request = WebRequest::Get("file://" + (dir / "small.txt").string());
    auto operation = request->SendWebRequest();
    // Ends the busy loop if the request never finishes, so a failure does not hang the test run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
      // no sleep: the wait below starts as soon as the request turns done
    }
    request->WaitForCompletion();
    ASSERT_TRUE(operation->isDone()) << "request " << i;
  }
}

TEST_F(WebRequestTest, MainThreadCanPollUntilDone) {
  // The delay makes sure that polling first sees an unfinished request.
  server.Delay("/text", std::chrono::milliseconds(50));
  auto request = WebRequest::Get(server.Url("/text"));
  request->SendWebRequest();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // WaitForCompletion is not called here: the request has to finish while the main thread does
  // nothing but ask and sleep.
  while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->text(), "plain text body");
}

// One row of the failure table: the path to ask for and what the request must report about it.
struct FailureCase {
  std::string path;
  WebRequest::Result result;
  bool networkError, httpError;
  long code;
};

class WebRequestFailures : public WebRequestTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WebRequestFailures, FlagsTellNetworkFromHttpErrors) {
  const auto& c = GetParam();
  // Asking for a texture is what makes /text fail: the transfer succeeds with 200, but its bytes
  // are no picture. That is a processing error and sets neither the network nor the HTTP flag.
  auto request = WebRequest::GetTexture(server.Url(c.path));
  request->SendWebRequest();
  request->WaitForCompletion();
  EXPECT_EQ(request->result(), c.result);
  EXPECT_EQ(request->isNetworkError(), c.networkError);
  EXPECT_EQ(request->isHttpError(), c.httpError);
  EXPECT_EQ(request->responseCode(), c.code);
  EXPECT_FALSE(request->error().empty());
  EXPECT_EQ(request->texture(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebRequestFailures,
    ::testing::Values(FailureCase{"/missing.png", WebRequest::Result::ProtocolError, false, true, 404},
                      FailureCase{"/broken", WebRequest::Result::ConnectionError, true, false, 200},
                      FailureCase{"/text", WebRequest::Result::DataProcessingError, false, false, 200}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return testsupport::CaseName(info.param.path); });

TEST_F(WebRequestTest, PictureRequestDecodesPngBottomRowFirst) {
  auto request = WebRequest::GetTexture(server.Url("/picture.png"));
  request->SendWebRequest();
  request->WaitForCompletion();
  ASSERT_EQ(request->result(), WebRequest::Result::Success) << request->error();
  auto texture = request->texture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 2);
  EXPECT_EQ(texture->height(), 2);
  EXPECT_EQ(texture->format(), engine::TextureFormat::RGBA32);
  // The encoder took the top row first, while this array starts at the bottom. Index 0 is
  // therefore the third encoded pixel, and index 2 the first.
  auto pixels = texture->GetPixels32();
  EXPECT_EQ(pixels[0], (engine::Color32{0, 0, 255, 255}));      // bottom left: blue
  EXPECT_EQ(pixels[1], (engine::Color32{255, 255, 255, 128}));  // bottom right
  EXPECT_EQ(pixels[2], (engine::Color32{255, 0, 0, 255}));      // top left: red
}

TEST_F(WebRequestTest, MultipartPostReachesTheServerWithItsFields) {
  std::mutex mutex;
  std::map<std::string, std::string> received;
  server.Post("/receipt", [&](const httplib::Request& request, httplib::Response& response) {
    // The handler runs on a thread of the server, so the map is locked both here and where the
    // test reads it.
    std::lock_guard lock(mutex);
    // Joins content and file name into one string. A plain field has no file name and ends in the
    // bare separator, as in "A-17|".
    for (const auto& [name, file] : request.files) received[name] = file.content + "|" + file.filename;
    response.set_content("ok", "text/plain");
  });
  engine::MultipartForm form;
  form.AddField("order", "A-17");
  // A part with an empty name must still arrive, and is then found under the empty key.
  form.AddFile("", {'p', 'a', 'y'}, "file.dat");
  auto request = WebRequest::Post(server.Url("/receipt"), std::move(form));
  request->SendWebRequest();
  request->WaitForCompletion();
  EXPECT_EQ(request->text(), "ok");
  std::lock_guard lock(mutex);
  EXPECT_EQ(received["order"], "A-17|");
  EXPECT_EQ(received[""], "pay|file.dat");
}

TEST_F(WebRequestTest, AbortEndsWithANetworkError) {
  // Three seconds leave the abort ample time to come before the answer, so the request cannot
  // succeed first.
  server.Delay("/text", std::chrono::milliseconds(3000));
  auto request = WebRequest::Get(server.Url("/text"));
  auto operation = request->SendWebRequest();
  request->Abort();
  request->WaitForCompletion();
  EXPECT_TRUE(operation->isDone());
  EXPECT_TRUE(request->isNetworkError());
  EXPECT_EQ(request->error(), "Request aborted");
}

TEST_F(WebRequestTest, ARequestIsSentOnce) {
  auto request = WebRequest::Get(server.Url("/text"));
  request->SendWebRequest();
  EXPECT_THROW(request->SendWebRequest(), std::logic_error);
  // Lets the first request end before the test goes on; the refused second send must not have
  // disturbed it.
  request->WaitForCompletion();
  // A request that was never sent has nothing to wait for, so waiting throws instead of blocking
  // forever.
  EXPECT_THROW(WebRequest::Get(server.Url("/text"))->WaitForCompletion(), std::logic_error);
}

}  // namespace
