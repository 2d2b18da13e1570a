/*
 * Builds the requests of the chat-completions style of API and reads its answers. Text, chat and
 * image requests share one path: StartCompletion opens the JSON body up to the message array, the
 * messages are written, FinishCompletion closes it and Completion wraps the text as a POST. The
 * calls must come in that order, since each helper continues the JSON where the one before
 * stopped.
 */
#include "OpenAiApi.h"

#include "json/CompletionAnswer.h"
#include "json/JsonBody.h"

namespace kalvor {

namespace {

// An unset value writes no key at all, which leaves the choice to the server; a set 0 is still
// sent.
void OptionalNumber(TJsonBody& ABody, const char* AName, const std::optional<double>& AValue) {
  if (!AValue)
    return;
  ABody.Key(AName);
  ABody.Number(*AValue);
}

// {"model":...,"stream":false,<sampling>,"messages":[ ... up to the first message.
void StartCompletion(TJsonBody& ABody, const std::u16string& AModel, const TSampling& ASampling) {
  // Leaves the object and the message array open; FinishCompletion has to close both.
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
  ABody.Key("messages");
  ABody.StartArray();
}

// Closes in reverse order of opening: first the message array, then the request object.
void FinishCompletion(TJsonBody& ABody) {
  ABody.EndArray();
  ABody.EndObject();
}

void Message(TJsonBody& ABody, TChatRole ARole, std::u16string_view AText) {
  ABody.StartObject();
  ABody.Key("role");
  ABody.String(ChatRoleName(ARole));
  ABody.Key("content");
  ABody.String(AText);
  ABody.EndObject();
}

// Takes the finished body by value, so the text moved out of the JSON writer goes into the request
// without a copy.
TServerRequest Completion(std::string ABody) {
  TServerRequest request;
  request.Method = TRESTMethod::Post;
  request.Resource = u"chat/completions";
  request.Body = std::move(ABody);
  return request;
}

// Nothing is put between the two parts; a separator has to be part of the prefix itself.
std::u16string Prompt(std::u16string_view APrefix, const std::u16string& APrompt) {
  std::u16string text;
  text.reserve(APrefix.size() + APrompt.size());
  text += APrefix;
  text += APrompt;
  return text;
}

} // namespace

TServerRequest TOpenAiApi::ListingRequest() const {
  TServerRequest request;
  request.Resource = u"models";
  return request;
}

TFailure TOpenAiApi::ReadListing(std::string_view AAnswer,
                                 std::vector<std::u16string>& ANames) const {
  return ReadModelListAnswer(AAnswer, ANames);
}

TServerRequest TOpenAiApi::GenerateRequest(const std::u16string& AModel, const TSampling& ASampling,
                                           std::u16string_view APrefix,
                                           const std::u16string& APrompt) const {
  TJsonBody body;
  StartCompletion(body, AModel, ASampling);
  // Prefix and prompt travel as one user message. Without a prefix the prompt is written directly,
  // which spares building a joined copy.
  if (APrefix.empty())
    Message(body, TChatRole::User, APrompt);
  else
    Message(body, TChatRole::User, Prompt(APrefix, APrompt));
  FinishCompletion(body);
  return Completion(body.TakeText());
}

TServerRequest TOpenAiApi::ChatRequest(const std::u16string& AModel, const TSampling& ASampling,
                                       const std::vector<TChatMessage>& AMessages) const {
  TJsonBody body;
  StartCompletion(body, AModel, ASampling);
  // The order of the list is the order of the conversation in the request.
  for (const TChatMessage& message : AMessages)
    Message(body, message.Role, message.Text);
  FinishCompletion(body);
  return Completion(body.TakeText());
}

TServerRequest TOpenAiApi::ImageRequest(const std::u16string& AModel, const TSampling& ASampling,
                                        std::u16string_view APrefix, const std::u16string& APrompt,
                                        const std::u16string& AImage) const {
  TJsonBody body;
  StartCompletion(body, AModel, ASampling);
  body.StartObject();
  body.Key("role");
  body.String(ChatRoleName(TChatRole::User));
  body.Key("content");
  // With an image the content is an array of typed parts instead of a plain string: the text part
  // first, then the image part.
  body.StartArray();
  body.StartObject();
  body.Key("type");
  body.String(u"text");
  body.Key("text");
  body.String(Prompt(APrefix, APrompt));
  body.EndObject();
  body.StartObject();
  body.Key("type");
  body.String(u"image_url");
  body.Key("image_url");
  body.StartObject();
  body.Key("url");
  // The host hands the image as base64 bytes; a data address carries them as they are.
  const bool isAddress = AImage.compare(0, 5, u"data:") == 0;
  // An image already given as a data address passes unchanged; bare base64 is labelled as PNG. A
  // text shorter than five characters compares unequal and gets the prefix too.
  body.String(isAddress ? AImage : u"data:image/png;base64," + AImage);
  body.EndObject();
  body.EndObject();
  body.EndArray();
  body.EndObject();
  FinishCompletion(body);
  return Completion(body.TakeText());
}

// The unnamed flag plays no part here: every answer is read as a completion.
TFailure TOpenAiApi::ReadTextAnswer(bool, std::string_view AAnswer, TTextAnswer& AText) const {
  return ReadCompletionAnswer(AAnswer, AText);
}

bool TOpenAiApi::IsStillLoading(const TServerResult& AResult) const {
  // Servers of this API answer 503 while they load the model, saying so in the error text.
  if (AResult.Status != 503)
    return false;
  // The status alone is not enough: a 503 whose body cannot be read as an answer does not count as
  // loading.
  TTextAnswer answer;
  if (ReadCompletionAnswer(AResult.Body, answer))
    return false;
  // Lower-cased by hand for ASCII only, so "Loading model" matches as well; adding 32 turns 'L'
  // (76) into 'l' (108).
  std::u16string error = answer.Error;
  for (char16_t& unit : error)
    if (unit >= u'A' && unit <= u'Z')
      unit = static_cast<char16_t>(unit + 32);
  return error.find(u"loading") != std::u16string::npos;
}

} // namespace kalvor
