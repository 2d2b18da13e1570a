// The model catalogue: listing the installed models, display names, model resolution and the
// model-selection answers.
#include "BackgroundListing.h"
#include "KalvorAIEngine.h"
#include "ModelMatch.h"
#include "ModelTables.h"

#include "engine/Text.h"
#include "platform/Utf16.h"
#include "platform/Worker.h"
#include "json/JsonRead.h"

namespace kalvor {

namespace {

constexpr char16_t kLatestTag[] = u":latest";

std::u16string StripLatestTag(const std::u16string& AName) {
  const size_t at = AName.find(kLatestTag);
  return at == std::u16string::npos ? AName : AName.substr(0, at);
}

// The part before the first ":" when that ":" is at the second character or later.
std::u16string BaseModelName(const std::u16string& AName) {
  const size_t colon = AName.find(u':');
  return (colon == std::u16string::npos || colon == 0) ? AName : AName.substr(0, colon);
}

} // namespace

bool EntryProvidesModel(std::u16string_view AEntryID, std::u16string_view AModelID) {
  return AEntryID == AModelID || ContainsText(AEntryID, std::u16string(AModelID) + kLatestTag);
}

void TBackgroundListing::Run() {
  bool succeeded = false;
  std::string content;
  try {
    // A failed background listing changes nothing.
    succeeded = !Request.Execute();
    if (succeeded)
      content = std::move(Response.RawContent);
  } catch (...) {
    succeeded = false;
  }
  std::lock_guard<std::mutex> lock(Lock);
  Succeeded = succeeded;
  Content = std::move(content);
  Finished = true;
  FinishedSignal.notify_all();
}

void TKalvorAIEngine::ReadTagsAnswer(const std::string& AContent) {
  auto& models = fState->InstalledModels;
  models.clear();
  rapidjson::Document document;
  if (ParseJson(AContent, document)) {
    const rapidjson::Value* list = JsonMember(document, "models");
    if (list && list->IsArray()) {
      for (const auto& element : list->GetArray()) {
        const auto name = JsonStringMember(element, "name");
        if (!name)
          break; // the entries read so far stay
        // The display name sees the entries before this one.
        std::u16string displayName = ModelDisplayName(*name);
        models.push_back({*name, std::move(displayName)});
      }
    }
  }
  ModelsLoaded = true;
}

bool TKalvorAIEngine::FillModels(bool Force) {
  ApplyBackgroundListing();
  if (ModelsLoaded && !Force)
    return true;
  TRESTRequest& request = *fRESTRequest;
  request.ClearBody();
  request.Method = TRESTMethod::Get;
  request.Resource = u"tags";
  if (const TFailure failure = request.Execute()) {
    LastError = failure.Text;
    return false;
  }
  const std::string content = fRESTResponse->RawContent;
  if (content.empty()) {
    ModelsLoaded = false;
    return false;
  }
  ReadTagsAnswer(content);
  return true;
}

void TKalvorAIEngine::FillModelsAsync() {
  try {
    auto listing = std::make_shared<TBackgroundListing>();
    listing->Client = *fRESTClient;
    listing->Client.OnHTTPProtocolError = nullptr;
    listing->Request.Method = TRESTMethod::Get;
    listing->Request.Resource = u"tags";
    listing->Request.Accept = fRESTRequest->Accept;
    listing->Request.AcceptCharset = fRESTRequest->AcceptCharset;
    listing->Request.ConnectTimeoutMs = fRESTRequest->ConnectTimeoutMs;
    listing->Request.ReadTimeoutMs = fRESTRequest->ReadTimeoutMs;
    if (StartDetachedWorker([listing] { listing->Run(); }))
      fListing = std::move(listing);
  } catch (...) {
    // Not being able to start the listing only means the models are listed on demand.
  }
}

bool TKalvorAIEngine::IsListingInFlight() const {
  return fListing != nullptr;
}

void TKalvorAIEngine::ApplyBackgroundListing() {
  if (!fListing)
    return;
  bool succeeded;
  std::string content;
  {
    std::lock_guard<std::mutex> lock(fListing->Lock);
    if (!fListing->Finished)
      return;
    succeeded = fListing->Succeeded;
    content = std::move(fListing->Content);
  }
  fListing.reset();
  if (succeeded && !content.empty())
    ReadTagsAnswer(content);
}

void TKalvorAIEngine::WaitForBackgroundListing() {
  if (!fListing)
    return;
  {
    std::unique_lock<std::mutex> lock(fListing->Lock);
    fListing->FinishedSignal.wait(lock, [this] { return fListing->Finished; });
  }
  ApplyBackgroundListing();
}

std::u16string TKalvorAIEngine::ModelDisplayName(const std::u16string& AModelID) {
  for (const auto& known : KnownModels) {
    const std::u16string id = known.ID;
    if (SameTextAscii(id, AModelID) || SameTextAscii(id + kLatestTag, AModelID))
      return known.DisplayName;
  }
  for (const auto& entry : fState->InstalledModels)
    if (SameTextAscii(entry.ID, AModelID) && !entry.DisplayName.empty())
      return entry.DisplayName;
  if (AModelID.size() < 2)
    return AModelID;
  std::u16string name = ReplaceAll(AModelID, u":", u" ");
  name[0] = AsciiUpper(name[0]);
  return name;
}

bool TKalvorAIEngine::IsModelInstalled(const std::u16string& AModelID) {
  for (const auto& entry : fState->InstalledModels)
    if (EntryProvidesModel(entry.ID, AModelID))
      return true;
  return false;
}

bool TKalvorAIEngine::IsKnownModel(const std::u16string& AModelID) {
  for (const auto& known : KnownModels)
    if (ContainsText(AModelID, known.ID) || ContainsText(known.ID, AModelID))
      return true;
  return false;
}

std::u16string TKalvorAIEngine::ResolveModel(const std::u16string& ARequested) {
  ApplyBackgroundListing();
  const auto& models = fState->InstalledModels;
  for (const auto& entry : models)
    if (entry.ID == ARequested)
      return ARequested;
  for (const auto& entry : models) {
    const size_t colon = entry.ID.find(u':');
    if (colon != std::u16string::npos && colon >= 1 &&
        ContainsText(ARequested, entry.ID.substr(0, colon)))
      return entry.ID;
  }
  for (const char16_t* preferred : PreferredModels)
    if (IsModelInstalled(preferred))
      for (const auto& entry : models)
        if (ContainsText(entry.ID, preferred))
          return entry.ID;
  if (!models.empty())
    return models.front().ID;
  return kFallbackTextModel;
}

bool TKalvorAIEngine::SupportsVision(const std::u16string& AModel) {
  const std::u16string model = StripLatestTag(AModel);
  if (SameTextAscii(model.substr(0, 5), u"llava"))
    return true;
  for (const char16_t* vision : VisionModels)
    if (SameTextAscii(model, vision))
      return true;
  return false;
}

std::u16string TKalvorAIEngine::ResolveVisionModel(const std::u16string& ARequested) {
  ApplyBackgroundListing();
  const auto& models = fState->InstalledModels;
  if (SupportsVision(ARequested)) {
    for (const auto& entry : models)
      if (entry.ID == ARequested)
        return ARequested;
    const std::u16string base = BaseModelName(ARequested);
    for (const auto& entry : models)
      if (SameTextAscii(BaseModelName(entry.ID), base))
        return entry.ID;
  }
  for (const auto& entry : models)
    if (SupportsVision(entry.ID))
      return entry.ID;
  return kFallbackVisionModel;
}

std::u16string TKalvorAIEngine::SupportedModelIDs() {
  ApplyBackgroundListing();
  std::u16string ids;
  for (const auto& entry : fState->InstalledModels) {
    if (!ids.empty())
      ids += u',';
    ids += entry.ID;
  }
  return ids;
}

std::u16string TKalvorAIEngine::SupportedModelNames() {
  ApplyBackgroundListing();
  std::u16string names;
  for (const auto& entry : fState->InstalledModels) {
    if (!names.empty())
      names += u',';
    names += entry.DisplayName;
  }
  return names;
}

std::u16string TKalvorAIEngine::SupportedSettings(const std::u16string&) {
  return u"Accuracy,Variation,Model";
}

} // namespace kalvor
