// Reading the answers of the generate and chat endpoints (not streamed): the text, why the model
// stopped, separately sent reasoning, and the server's error text. One parse per answer.
#pragma once

#include "net/Failure.h"

#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

struct TTextAnswer {
  std::optional<std::u16string> Text; // "response" or "message"."content" when it is a string
  std::u16string DoneReason;          // "done_reason": "stop", "length", ... or empty
  std::u16string Error;               // "error" when it is a string
};

// {"response":"...","done_reason":"stop"} or {"error":"..."}.
TFailure ReadGenerateAnswer(std::string_view AContent, TTextAnswer& AAnswer) noexcept;
// {"message":{"role":"assistant","content":"...","thinking":"..."},"done_reason":"stop"}; the
// "thinking" member is never part of the text.
TFailure ReadChatAnswer(std::string_view AContent, TTextAnswer& AAnswer) noexcept;

} // namespace kalvor
