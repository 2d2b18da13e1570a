// Reading the answers of the OpenAI-compatible API: the model list (/v1/models) and a chat
// completion (/v1/chat/completions). One parse per answer; a text that is not the expected JSON
// gives nothing, and only a lack of memory fails.
#pragma once

#include "TextAnswer.h"

#include "net/Failure.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

// {"object":"list","data":[{"id":"llama3.2",...},...]}: the ids, up to kMaxListedModels; an id
// holding NUL is left out.
TFailure ReadModelListAnswer(std::string_view AContent, std::vector<std::u16string>& AIDs) noexcept;

// {"choices":[{"message":{"role":"assistant","content":"..."},"finish_reason":"stop"}]}: the
// first choice's content and finish reason ("length": cut off); "reasoning_content" is never the
// text. An error is {"error":{"message":"..."}}, {"error":"..."}, or {"error":"Name",
// "message":"...","status":500}, read as "Name: ... (status 500)".
TFailure ReadCompletionAnswer(std::string_view AContent, TTextAnswer& AAnswer) noexcept;

} // namespace kalvor
