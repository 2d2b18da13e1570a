// Script steps and request filters shared by the translation tests: a chat answer with exact
// content, and the chat requests among everything the server received.
#pragma once

#include "../generation/ReplySteps.h"
#include "support/TestServer.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalvor::test {

inline std::string ChatAnswer(std::u16string_view AContent, const std::string& ADone = "stop") {
  return ReplyStep("/api/chat", 200,
                   R"({"message":{"role":"assistant","content":)" + JsonText(Narrow(AContent)) +
                       R"(},"done_reason":")" + ADone + R"("})");
}

// A script of the answers in order.
inline std::string ChatAnswers(const std::vector<std::u16string>& AAnswers) {
  std::string steps = "[";
  for (const auto& answer : AAnswers)
    steps += (steps.size() > 1 ? "," : "") + ChatAnswer(answer);
  return steps + "]";
}

inline std::vector<TRecordedRequest> ChatRequests(std::vector<TRecordedRequest> ARequests) {
  std::vector<TRecordedRequest> chats;
  for (auto& request : WithoutContextQuestions(std::move(ARequests)))
    if (request.Path == "/api/chat")
      chats.push_back(std::move(request));
  return chats;
}

} // namespace kalvor::test
