// Shared by the HTTP wrapper's tests: a callback that records every message and reads the answer
// as it arrives, a fixture that restores the module settings, and UTF-16 helpers. Test code only.
#pragma once

#include "net/HTTPWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kalvor::test {

inline std::u16string U16(std::string_view AAscii) {
  return std::u16string(AAscii.begin(), AAscii.end());
}

inline std::string Ascii(std::u16string_view AText) {
  std::string result;
  for (const char16_t c : AText)
    result += c < 128 ? static_cast<char>(c) : '?';
  return result;
}

struct TMessage {
  uint32_t Msg;
  int32_t Data;
};

inline bool Succeeded(const TFailure& AFailure) {
  return !AFailure.Failed();
}

// Records every callback message and takes the answer through the body receiver, as a streaming
// reader would: each chunk once. A new answer (headers message) starts Answer afresh. OnMessage
// runs after that, for a test's own reaction.
class TCallbackLog {
public:
  std::vector<TMessage> Messages;
  std::string Answer;      // the answer bytes of the current attempt
  size_t Chunks = 0;       // receiver calls in all attempts
  size_t LargestChunk = 0; // most bytes in one receiver call
  std::function<void(THTTPClient&, uint32_t, int32_t)> OnMessage;

  THTTPCallbackProc Proc() {
    return [this](THTTPClient& ASender, uint32_t AMsg, int32_t AData) {
      Record(ASender, AMsg, AData);
    };
  }
  THTTPTransferOptions Options() {
    THTTPTransferOptions options;
    options.Receiver = [this](std::string_view AChunk) {
      ++Chunks;
      LargestChunk = std::max(LargestChunk, AChunk.size());
      Answer.append(AChunk.data(), AChunk.size());
      return true;
    };
    return options;
  }

  size_t Count(uint32_t AMsg) const {
    return static_cast<size_t>(std::count_if(Messages.begin(), Messages.end(),
                                             [AMsg](const TMessage& m) { return m.Msg == AMsg; }));
  }

private:
  void Record(THTTPClient& ASender, uint32_t AMsg, int32_t AData) {
    Messages.push_back({AMsg, AData});
    if (AMsg == kHTTPMsgHeaders)
      Answer.clear();
    if (OnMessage)
      OnMessage(ASender, AMsg, AData);
  }
};

// Every test starts and ends with the module's initial settings.
class THTTPTest : public ::testing::Test {
protected:
  void SetUp() override { ReleaseHTTPModule(); }
  void TearDown() override { ReleaseHTTPModule(); }

  static THTTPProxySettings& Settings() { return HTTPModuleSettings(); }
};

} // namespace kalvor::test
