#include "kalvor/server/RequestBuilder.h"

#include "engine/ParamList.h"
#include "engine/Text.h"
#include "json/JsonBody.h"

namespace kalvor {

namespace {

void OptionalNumber(TJsonBody& ABody, const char* AName, const std::optional<double>& AValue) {
  if (!AValue)
    return;
  ABody.Key(AName);
  ABody.Number(*AValue);
}

void ModelAndOptions(TJsonBody& ABody, const std::u16string& AModel, const TSampling& ASampling) {
  ABody.Key("model");
  ABody.String(AModel);
  ABody.Key("options");
  ABody.StartObject();
  OptionalNumber(ABody, "temperature", ASampling.Temperature);
  OptionalNumber(ABody, "top_p", ASampling.TopP);
  OptionalNumber(ABody, "top_k", ASampling.TopK);
  OptionalNumber(ABody, "presence_penalty", ASampling.PresencePenalty);
  if (ASampling.ContextTokens) {
    ABody.Key("num_ctx");
    ABody.Integer(*ASampling.ContextTokens);
  }
  if (ASampling.AnswerTokens) {
    ABody.Key("num_predict");
    ABody.Number(static_cast<double>(*ASampling.AnswerTokens));
  }
  ABody.EndObject();
  // The server reads a duration text as a string and a number of seconds as a number.
  if (const auto& keepAlive = ASampling.KeepAlive) {
    ABody.Key("keep_alive");
    if (!keepAlive->Duration.empty())
      ABody.String(keepAlive->Duration);
    else
      ABody.Number(static_cast<double>(keepAlive->Seconds));
  }
}

// Writes the prompt with its prefix; a prompt without one is written without being copied.
void PromptString(TJsonBody& ABody, std::u16string_view APrefix, const std::u16string& APrompt) {
  if (APrefix.empty())
    ABody.String(APrompt);
  else
    ABody.String(std::u16string(APrefix) + APrompt);
}

// Opens a chat body up to its first message, which the caller writes next.
void StartChat(TJsonBody& ABody, const std::u16string& AModel, const TSampling& ASampling) {
  ABody.StartObject();
  ModelAndOptions(ABody, AModel, ASampling);
  ABody.Key("stream");
  ABody.Bool(false);
  ABody.Key("messages");
  ABody.StartArray();
}

// Opens a message object up to its content, which the caller writes next.
void StartMessage(TJsonBody& ABody, std::u16string_view ARole) {
  ABody.StartObject();
  ABody.Key("role");
  ABody.String(ARole);
  ABody.Key("content");
}

// {"model":...,"stream":false,<sampling>,"messages":[ ... up to the first message.
void StartCompletion(TJsonBody& ABody, const std::u16string& AModel, const TSampling& ASampling) {
  ABody.StartObject();
  ABody.Key("model");
  ABody.String(AModel);
  ABody.Key("stream");
  ABody.Bool(false);
  OptionalNumber(ABody, "temperature", ASampling.Temperature);
  OptionalNumber(ABody, "top_p", ASampling.TopP);
  OptionalNumber(ABody, "presence_penalty", ASampling.PresencePenalty);
  // Not in the common API, but read by the local servers that speak it.
  OptionalNumber(ABody, "top_k", ASampling.TopK);
  if (ASampling.AnswerTokens) {
    ABody.Key("max_tokens");
    ABody.Number(static_cast<double>(*ASampling.AnswerTokens));
  }
  ABody.Key("messages");
  ABody.StartArray();
}

// Closes the messages and the body.
std::string FinishCompletion(TJsonBody& ABody) {
  ABody.EndArray();
  ABody.EndObject();
  return ABody.TakeText();
}

// Writes the messages, each long text borrowed so that the body does not hold it a second time,
// and closes them and the body.
std::vector<TJsonPart> FinishWithMessages(TJsonBody& ABody,
                                          const std::vector<TChatMessage>& AMessages) {
  for (const TChatMessage& message : AMessages) {
    StartMessage(ABody, ChatRoleName(message.Role));
    if (message.Text.size() >= kBorrowedTextUnits)
      ABody.BorrowedString(message.Text);
    else
      ABody.String(message.Text);
    ABody.EndObject();
  }
  ABody.EndArray();
  ABody.EndObject();
  return ABody.TakeParts();
}

} // namespace

const char16_t* ChatRoleName(TChatRole ARole) {
  switch (ARole) {
  case TChatRole::System:
    return u"system";
  case TChatRole::Assistant:
    return u"assistant";
  case TChatRole::User:
    break;
  }
  return u"user";
}

TSampling SamplingFromParams(const TParamList& AParams) {
  TSampling sampling;
  if (AParams.Has(u"Temperature"))
    sampling.Temperature = ParamFloat(AParams, u"Temperature", 0.7);
  else if (AParams.Has(u"Variation"))
    sampling.Temperature = ParamFloat(AParams, u"Variation", 70) / 100;
  if (AParams.Has(u"Top_p"))
    sampling.TopP = ParamFloat(AParams, u"Top_p", 0.4);
  if (AParams.Has(u"Top_k"))
    sampling.TopK = ParamFloat(AParams, u"Top_k", 40);
  if (AParams.Has(u"Accuracy")) {
    // The product is taken in 64 bits so that no 32-bit value can overflow it.
    const int64_t accuracy = ParamInt(AParams, u"Accuracy", 80);
    sampling.PresencePenalty = static_cast<double>(4 * accuracy) / 100 - 2;
  }
  return sampling;
}

std::u16string InstructionPrefix(const TParamList& AParams) {
  const auto instruction = AParams.Value(u"Instruction");
  if (!instruction)
    return {};
  std::u16string prefix = TrimControl(*instruction);
  if (!prefix.empty() && prefix.back() != u':')
    prefix += u": ";
  return prefix;
}

std::string GenerateRequestBody(const std::u16string& AModel, const TSampling& ASampling,
                                std::u16string_view APrefix, const std::u16string& APrompt) {
  TJsonBody body;
  body.StartObject();
  ModelAndOptions(body, AModel, ASampling);
  body.Key("prompt");
  PromptString(body, APrefix, APrompt);
  body.Key("stream");
  body.Bool(false);
  body.EndObject();
  return body.TakeText();
}

std::vector<TJsonPart> ChatRequestBody(const std::u16string& AModel, const TSampling& ASampling,
                                       const std::vector<TChatMessage>& AMessages) {
  TJsonBody body;
  StartChat(body, AModel, ASampling);
  // The server takes system messages as instructions to follow, user messages as the task.
  return FinishWithMessages(body, AMessages);
}

std::string ImageRequestBody(const std::u16string& AModel, const TSampling& ASampling,
                             std::u16string_view APrefix, const std::u16string& APrompt,
                             const std::u16string& AImage) {
  TJsonBody body;
  StartChat(body, AModel, ASampling);
  StartMessage(body, u"user");
  PromptString(body, APrefix, APrompt);
  body.Key("images");
  body.StartArray();
  body.String(AImage);
  body.EndArray();
  body.EndObject();
  body.EndArray();
  body.EndObject();
  return body.TakeText();
}

std::string CompletionPromptBody(const std::u16string& AModel, const TSampling& ASampling,
                                 std::u16string_view APrefix, const std::u16string& APrompt) {
  TJsonBody body;
  StartCompletion(body, AModel, ASampling);
  StartMessage(body, ChatRoleName(TChatRole::User));
  PromptString(body, APrefix, APrompt);
  body.EndObject();
  return FinishCompletion(body);
}

std::vector<TJsonPart> CompletionChatBody(const std::u16string& AModel, const TSampling& ASampling,
                                          const std::vector<TChatMessage>& AMessages) {
  TJsonBody body;
  StartCompletion(body, AModel, ASampling);
  return FinishWithMessages(body, AMessages);
}

std::string CompletionImageBody(const std::u16string& AModel, const TSampling& ASampling,
                                std::u16string_view APrefix, const std::u16string& APrompt,
                                const std::u16string& AImage) {
  TJsonBody body;
  StartCompletion(body, AModel, ASampling);
  StartMessage(body, ChatRoleName(TChatRole::User));
  body.StartArray();
  body.StartObject();
  body.Key("type");
  body.String(u"text");
  body.Key("text");
  PromptString(body, APrefix, APrompt);
  body.EndObject();
  body.StartObject();
  body.Key("type");
  body.String(u"image_url");
  body.Key("image_url");
  body.StartObject();
  body.Key("url");
  // The host hands the image as base64 bytes; a data address carries them as they are.
  if (AImage.compare(0, 5, u"data:") == 0)
    body.String(AImage);
  else
    body.String(u"data:image/png;base64," + AImage);
  body.EndObject();
  body.EndObject();
  body.EndArray();
  body.EndObject();
  return FinishCompletion(body);
}

} // namespace kalvor
