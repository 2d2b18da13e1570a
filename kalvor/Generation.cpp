// Text generation: one prompt (generate endpoint), the multi-message complex action and the image
// request (chat endpoint). Each builds one JSON body, sends it on the engine's request and reads
// the answer; every error text comes from the server or the HTTP layer, none is made up here.
#include "AnswerText.h"
#include "KalvorAIEngine.h"
#include "ModelTables.h"

#include "engine/ParamList.h"
#include "engine/Text.h"
#include "platform/Utf16.h"
#include "json/JsonBody.h"
#include "json/JsonRead.h"

#include <exception>

namespace kalvor {

namespace {

constexpr char16_t kJsonContentType[] = u"application/json";
constexpr std::u16string_view kControlToken = u"<ctrl99>";

// What the "Instruction" parameter puts in front of the prompt: "Summarize: " for
// "Summarize: Text", "Summarize:" when the instruction ends with its own colon, or nothing.
std::u16string InstructionPrefix(const TParamList& AParams) {
  const auto instruction = AParams.Value(u"Instruction");
  if (!instruction)
    return {};
  std::u16string prefix = TrimControl(*instruction);
  if (!prefix.empty() && prefix.back() != u':')
    prefix += u": ";
  return prefix;
}

// Writes the prompt with its prefix; a prompt without one is written without being copied.
void PromptString(TJsonBody& ABody, const TParamList& AParams, const std::u16string& S) {
  const std::u16string prefix = InstructionPrefix(AParams);
  if (prefix.empty())
    ABody.String(S);
  else
    ABody.String(prefix + S);
}

// Opens a message object up to its content, which the caller writes next.
void StartMessage(TJsonBody& ABody, std::u16string_view ARole) {
  ABody.StartObject();
  ABody.Key("role");
  ABody.String(ARole);
  ABody.Key("content");
}

// The answer documents are untrusted: a reader that meets anything unexpected, an allocation
// failure included, gives the empty text and the caller reports the raw answer instead.
template <class F> std::u16string ReadSafely(const std::string& AContent, F&& ARead) noexcept {
  try {
    // Answers are mostly small: their values fit a buffer on the stack, and only a large
    // answer makes the parser allocate.
    char values[4096];
    rapidjson::MemoryPoolAllocator<> allocator(values, sizeof values);
    rapidjson::Document document(&allocator);
    if (!ParseJson(AContent, document))
      return {};
    return ARead(document);
  } catch (...) {
    return {};
  }
}

} // namespace

void TKalvorAIEngine::AddRequestOptions(const TParamList& AParams, const std::u16string& AModel,
                                        TJsonBody& ABody) {
  ABody.Key("model");
  ABody.String(AModel);
  ABody.Key("options");
  ABody.StartObject();
  // A name counts as present whatever its value; an unreadable value gives the default.
  if (AParams.Has(u"Temperature")) {
    ABody.Key("temperature");
    ABody.Number(ParamFloat(AParams, u"Temperature", 0.7));
  } else if (AParams.Has(u"Variation")) {
    ABody.Key("temperature");
    ABody.Number(ParamFloat(AParams, u"Variation", 70) / 100);
  }
  if (AParams.Has(u"Top_p")) {
    ABody.Key("top_p");
    ABody.Number(ParamFloat(AParams, u"Top_p", 0.4));
  }
  if (AParams.Has(u"Top_k")) {
    ABody.Key("top_k");
    ABody.Number(ParamFloat(AParams, u"Top_k", 40));
  }
  if (AParams.Has(u"Accuracy")) {
    // Accuracy 0..100 spans the penalty -2..2; the product is taken in 64 bits so that no
    // 32-bit value can overflow it.
    const int64_t accuracy = ParamInt(AParams, u"Accuracy", 80);
    ABody.Key("presence_penalty");
    ABody.Number(static_cast<double>(4 * accuracy) / 100 - 2);
  }
  ABody.EndObject();
}

void TKalvorAIEngine::PrepareGenerateRequest(const std::u16string& S,
                                             const std::u16string& Params) {
  TRESTRequest& request = *fRESTRequest;
  request.ClearBody();
  request.Method = TRESTMethod::Post;
  request.Resource = u"generate";
  const auto params = ParamList(Params);
  const std::u16string model = ResolveModel(ParamStr(*params, u"Model", kFallbackTextModel));

  TJsonBody body;
  body.StartObject();
  AddRequestOptions(*params, model, body);
  body.Key("prompt");
  PromptString(body, *params, S);
  body.Key("stream");
  body.Bool(false);
  body.EndObject();
  request.SetBody(body.TakeText(), kJsonContentType);
}

void TKalvorAIEngine::PrepareChatRequest() {
  TRESTRequest& request = *fRESTRequest;
  request.ClearBody();
  request.Method = TRESTMethod::Post;
  const auto params = ParamList(InputParams);
  const std::u16string model = ResolveModel(ParamStr(*params, u"Model", kFallbackTextModel));
  request.Resource = u"chat";

  TJsonBody body;
  body.StartObject();
  AddRequestOptions(*params, model, body);
  body.Key("stream");
  body.Bool(false);
  body.Key("messages");
  body.StartArray();
  // The server takes system messages as instructions to follow, user messages as the task.
  for (const TInputEntry& entry : InputList) {
    StartMessage(body, entry.IsSystem ? u"system" : u"user");
    body.String(entry.Text);
    body.EndObject();
  }
  body.EndArray();
  body.EndObject();
  request.SetBody(body.TakeText(), kJsonContentType);
}

void TKalvorAIEngine::PrepareImageRequest(const std::u16string& S, const std::u16string& Params,
                                          const std::u16string& Img) {
  TRESTRequest& request = *fRESTRequest;
  request.ClearBody();
  request.Method = TRESTMethod::Post;
  request.Resource = u"chat";
  const auto params = ParamList(Params);
  const std::u16string model =
      ResolveVisionModel(ParamStr(*params, u"Model", kFallbackVisionModel));

  TJsonBody body;
  body.StartObject();
  AddRequestOptions(*params, model, body);
  body.Key("stream");
  body.Bool(false);
  body.Key("messages");
  body.StartArray();
  StartMessage(body, u"user");
  PromptString(body, *params, S);
  // The caller gives the image in the form the server takes; it is passed on untouched.
  body.Key("images");
  body.StartArray();
  body.String(Img);
  body.EndArray();
  body.EndObject();
  body.EndArray();
  body.EndObject();
  request.SetBody(body.TakeText(), kJsonContentType);
}

std::u16string TKalvorAIEngine::ReadGenerateAnswer() {
  return ReadSafely(fRESTResponse->RawContent, [](const rapidjson::Document& ADocument) {
    const auto response = JsonStringMember(ADocument, "response");
    return response ? WithoutReasoning(TrimControl(*response)) : std::u16string();
  });
}

std::u16string TKalvorAIEngine::ReadChatAnswer() {
  return ReadSafely(fRESTResponse->RawContent, [](const rapidjson::Document& ADocument) {
    const rapidjson::Value* message = JsonMember(ADocument, "message");
    const auto content = message ? JsonStringMember(*message, "content") : std::nullopt;
    return content ? WithoutReasoning(*content) : std::u16string();
  });
}

std::u16string TKalvorAIEngine::ReadServerError(const std::u16string& AFallback) {
  std::u16string error =
      ReadSafely(fRESTResponse->RawContent, [](const rapidjson::Document& ADocument) {
        const auto text = JsonStringMember(ADocument, "error");
        return text ? TrimControl(ReplaceAll(*text, kControlToken, u"")) : std::u16string();
      });
  if (!error.empty())
    return error;
  if (!AFallback.empty())
    return AFallback;
  return fRESTResponse->Content();
}

bool TKalvorAIEngine::ExecuteTextRequest(std::u16string (TKalvorAIEngine::*AReader)(),
                                         std::u16string& OutStr) {
  try {
    OutStr.clear();
    LastError.clear();
    if (const TFailure failure = fRESTRequest->Execute())
      LastError = failure.Text;
    else
      OutStr = (this->*AReader)();
  } catch (const std::exception& AError) {
    OutStr.clear();
    LastError = Utf8ToUtf16(AError.what());
  } catch (...) {
    OutStr.clear();
  }
  if (OutStr.empty())
    LastError = ReadServerError(LastError);
  return !OutStr.empty() && LastError.empty();
}

bool TKalvorAIEngine::GenerateText(const std::u16string& S, const std::u16string& Params,
                                   std::u16string& OutStr) {
  PrepareGenerateRequest(S, Params);
  return ExecuteTextRequest(&TKalvorAIEngine::ReadGenerateAnswer, OutStr);
}

void TKalvorAIEngine::StartComplexAction(const std::u16string& Params) {
  InputList.clear();
  InputParams = Params;
}

bool TKalvorAIEngine::ExecComplexAction(std::u16string& OutStr) {
  PrepareChatRequest();
  return ExecuteTextRequest(&TKalvorAIEngine::ReadChatAnswer, OutStr);
}

void TKalvorAIEngine::AppendInput(std::u16string AText, bool AIsSystem) {
  size_t last = AText.size();
  while (last > 0 && AText[last - 1] <= 32)
    --last;
  AText.erase(last);
  size_t first = 0;
  while (first < AText.size() && AText[first] <= 32)
    ++first;
  AText.erase(0, first);
  InputList.push_back({std::move(AText), AIsSystem});
}

void TKalvorAIEngine::AddInput(const std::u16string& S, const std::u16string&) {
  AppendInput(S, false);
}

void TKalvorAIEngine::AddSystemInput(const std::u16string& S, const std::u16string&) {
  AppendInput(S, true);
}

bool TKalvorAIEngine::GenerateTextFromImage(const std::u16string& S, const std::u16string& Params,
                                            const std::u16string& Img, std::u16string& OutStr) {
  PrepareImageRequest(S, Params, Img);
  return ExecuteTextRequest(&TKalvorAIEngine::ReadChatAnswer, OutStr);
}

} // namespace kalvor
