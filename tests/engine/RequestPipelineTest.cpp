#include "engine/RequestPipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/WebRequest.h"
#include "support/LoopbackServer.h"

namespace {

using engine::RequestPipeline;
using engine::WebRequest;
using testsupport::LoopbackServer;

std::chrono::steady_clock::time_point Soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(10); }

class RequestPipelineTest : public ::testing::Test {
 protected:
  RequestPipelineTest() {
    server.Get("/file/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("body " + request.matches[1].str(), "text/plain");
    });
  }
  std::shared_ptr<WebRequest> Get(int index) { return WebRequest::Get(server.Url("/file/" + std::to_string(index))); }

  // Takes every request in order, waiting for each; their bodies.
  std::vector<std::string> TakeAll(RequestPipeline& pipeline) {
    std::vector<std::string> bodies;
    while (!pipeline.empty()) {
      if (!pipeline.WaitForFinished(Soon())) break;
      bodies.push_back(pipeline.TakeFinished()->text());
    }
    return bodies;
  }

  LoopbackServer server;
};

// Requests come back in the order they were added, whatever the limit, and
// never more than the limit are at the server at once.
TEST_F(RequestPipelineTest, RequestsComeBackInOrderWithinTheLimit) {
  for (std::size_t limit : {1u, 3u}) {
    SCOPED_TRACE(limit);
    LoopbackServer counted;
    counted.Get("/file/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      response.set_content("body " + request.matches[1].str(), "text/plain");
    });
    RequestPipeline pipeline(limit);
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
      pipeline.Add(WebRequest::Get(counted.Url("/file/" + std::to_string(i))));
      expected.push_back("body " + std::to_string(i));
    }
    EXPECT_EQ(TakeAll(pipeline), expected);
    EXPECT_LE(counted.maxConcurrentRequests(), static_cast<int>(limit));
    if (limit > 1) {
      EXPECT_GT(counted.maxConcurrentRequests(), 1);
    }
  }
}

// The next request is sent as soon as the one before ends, without anybody
// taking the first: transfers do not wait for the caller's frame.
TEST_F(RequestPipelineTest, TheNextRequestIsSentWhenTheOneBeforeEnds) {
  RequestPipeline pipeline(1);
  auto first = Get(1), second = Get(2);
  pipeline.Add(first);
  pipeline.Add(second);
  auto deadline = Soon();
  while (!second->isDone() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(second->isDone());
  EXPECT_EQ(pipeline.size(), 2u);
  EXPECT_EQ(pipeline.TakeFinished(), first);
  EXPECT_EQ(pipeline.TakeFinished(), second);
  EXPECT_EQ(pipeline.TakeFinished(), nullptr);
}

// A failed request is handed back like any other, and the rest go on.
TEST_F(RequestPipelineTest, AFailedRequestIsHandedBackAndTheRestGoOn) {
  server.RespondWithStatus("/file/2", 404);
  RequestPipeline pipeline(2);
  for (int i = 1; i <= 3; ++i) pipeline.Add(Get(i));
  std::vector<std::string> codes;
  while (!pipeline.empty()) {
    ASSERT_TRUE(pipeline.WaitForFinished(Soon()));
    codes.push_back(std::to_string(pipeline.TakeFinished()->responseCode()));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"200", "404", "200"}));
}

// Waiting on a request that does not end gives up at the deadline, and
// dropping the pipeline aborts it and sends nothing more.
TEST_F(RequestPipelineTest, DroppingThePipelineAbortsWhatRuns) {
  server.Hold("/file/1");
  auto held = Get(1), queued = Get(2);
  {
    RequestPipeline pipeline(1);
    pipeline.Add(held);
    pipeline.Add(queued);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pipeline.WaitForFinished(start + std::chrono::milliseconds(50)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  held->WaitForCompletion();
  EXPECT_TRUE(held->isNetworkError());
  server.Release("/file/1");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(queued->isDone());
  for (const auto& path : server.RequestedPaths()) EXPECT_NE(path, "/file/2");
}

}  // namespace
