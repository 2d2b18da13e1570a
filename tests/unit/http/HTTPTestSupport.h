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

// Reads the answer bytes that arrived since the last message, then discards them, as a streaming
// reader would. OnMessage runs after that, for a test's own reaction.
class TCallbackLog {
public:
  std::vector<TMessage> Messages;
  std::string Answer;        // the answer bytes of the current attempt
  int64_t LargestUnread = 0; // most unread bytes seen at one message
  bool Discard = true;
  std::function<void(THTTPClient&, uint32_t, int32_t)> OnMessage;

  THTTPCallbackProc Proc() {
    return [this](THTTPClient& ASender, uint32_t AMsg, int32_t AData) {
      Record(ASender, AMsg, AData);
    };
  }

  size_t Count(uint32_t AMsg) const {
    return static_cast<size_t>(std::count_if(Messages.begin(), Messages.end(),
                                             [AMsg](const TMessage& m) { return m.Msg == AMsg; }));
  }

private:
  void Record(THTTPClient& ASender, uint32_t AMsg, int32_t AData) {
    Messages.push_back({AMsg, AData});
    // At destruction the last transfer's answer is gone already; Answer keeps it.
    if (AMsg == kHTTPMsgDestroy)
      return;
    if (ASender.ReceivedSize() < fPosition) { // a new attempt starts again at 0
      fPosition = 0;
      Answer.clear();
    }
    const std::string_view fresh = ASender.ReceivedFrom(fPosition);
    LargestUnread = std::max<int64_t>(LargestUnread, static_cast<int64_t>(fresh.size()));
    Answer.append(fresh.data(), fresh.size());
    fPosition += static_cast<int64_t>(fresh.size());
    if (Discard)
      ASender.DiscardBefore(fPosition);
    if (OnMessage)
      OnMessage(ASender, AMsg, AData);
  }

  int64_t fPosition = 0;
};

// Every test starts and ends with the module's initial settings.
class THTTPTest : public ::testing::Test {
protected:
  void SetUp() override { ReleaseHTTPModule(); }
  void TearDown() override { ReleaseHTTPModule(); }

  static THTTPProxySettings& Settings() { return HTTPModuleSettings(); }
};

} // namespace kalvor::test
