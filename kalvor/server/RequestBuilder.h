// The bodies of the generate and chat requests (and of their OpenAI-compatible form), built from
// typed settings. Nothing here reads the
// host's parameter text (SamplingFromParams does that, once) or talks to the server.
#pragma once

#include "kalvor/settings/KeepAliveSetting.h"
#include "json/JsonBody.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

class TParamList;

// The members of "options", each sent only when set, and what goes beside them.
struct TSampling {
  std::optional<double> Temperature;
  std::optional<double> TopP;
  std::optional<double> TopK;
  std::optional<double> PresencePenalty;
  std::optional<int64_t> ContextTokens; // "num_ctx": only for requests longer than the context
  // The most tokens the answer may have: "num_predict" in the options, "max_tokens" on the
  // OpenAI-compatible API.
  std::optional<int64_t> AnswerTokens;
  // "keep_alive" beside the options, on the server's own API only.
  std::optional<TKeepAlive> KeepAlive;
};

// The host's settings: "Temperature" (else "Variation" in percent), "Top_p", "Top_k" and
// "Accuracy" 0..100 as a presence penalty of -2..2. A name counts as present whatever its value;
// an unreadable value gives the default.
TSampling SamplingFromParams(const TParamList& AParams);

// What the "Instruction" parameter puts in front of the prompt: "Summarize: " for "Summarize",
// "Summarize:" when the instruction ends with its own colon, or nothing.
std::u16string InstructionPrefix(const TParamList& AParams);

// Who a message of a chat request speaks for: the user's task, an instruction to follow, or an
// earlier answer of the model (a conversation that goes on).
enum class TChatRole { User, System, Assistant };

// "user", "system", "assistant": the role's name in every API's messages.
const char16_t* ChatRoleName(TChatRole ARole);

// One message of a chat request.
struct TChatMessage {
  std::u16string Text;
  TChatRole Role = TChatRole::User;
};

std::string GenerateRequestBody(const std::u16string& AModel, const TSampling& ASampling,
                                std::u16string_view APrefix, const std::u16string& APrompt);
// Message texts of this many units and more are borrowed by a chat body (TJsonBody's
// BorrowedString), not copied: such a body MUST be sent before its messages change.
inline constexpr size_t kBorrowedTextUnits = 64 * 1024;

std::vector<TJsonPart> ChatRequestBody(const std::u16string& AModel, const TSampling& ASampling,
                                       const std::vector<TChatMessage>& AMessages);
// The image goes in exactly as the caller gave it, in the form the server takes.
std::string ImageRequestBody(const std::u16string& AModel, const TSampling& ASampling,
                             std::u16string_view APrefix, const std::u16string& APrompt,
                             const std::u16string& AImage);

// The same requests in the OpenAI-compatible API's chat completion form: the model, "stream":
// false, the sampling settings under that API's names and the messages; a prompt goes as one
// user message, an image as a data address in the message's content parts.
std::string CompletionPromptBody(const std::u16string& AModel, const TSampling& ASampling,
                                 std::u16string_view APrefix, const std::u16string& APrompt);
std::vector<TJsonPart> CompletionChatBody(const std::u16string& AModel, const TSampling& ASampling,
                                          const std::vector<TChatMessage>& AMessages);
std::string CompletionImageBody(const std::u16string& AModel, const TSampling& ASampling,
                                std::u16string_view APrefix, const std::u16string& APrompt,
                                const std::u16string& AImage);

} // namespace kalvor
