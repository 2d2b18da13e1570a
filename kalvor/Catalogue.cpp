// The model catalogue: listing the installed models, display names, model resolution and the
// model-selection answers.
#include "Catalogue.h"

#include "BackgroundListing.h"
#include "DisplayNames.h"
#include "ModelMatch.h"
#include "ModelTables.h"

#include "ServerApi.h"
#include "ServerClient.h"
#include "engine/Text.h"

#include "platform/Worker.h"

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

// A model's name without its tag: all of it when it has none.
std::u16string_view NameBeforeTag(std::u16string_view AName) {
  return AName.substr(0, AName.find(u':'));
}

std::u16string Joined(const std::vector<TInstalledModel>& AModels,
                      std::u16string TInstalledModel::*AField) {
  std::u16string text;
  for (const auto& entry : AModels) {
    if (!text.empty())
      text += u',';
    text += entry.*AField;
  }
  return text;
}

} // namespace

TCatalogue::TCatalogue(TModuleState& AState, TServerClient& AClient, const IServerApi& AApi,
                       TLimits ALimits)
    : fState(AState), fClient(AClient), fApi(AApi), fLimits(ALimits) {}

TCatalogue::~TCatalogue() = default;

const std::vector<TInstalledModel>& TCatalogue::Models() {
  TakeInFinishedListing();
  return fState.InstalledModels;
}

bool TCatalogue::Loaded() {
  TakeInFinishedListing();
  return fLoaded;
}

TFailure TCatalogue::ReadListing(std::string_view AContent) {
  std::vector<std::u16string> names;
  if (TFailure failure = fApi.ReadListing(AContent, names))
    return failure;
  try {
    fState.InstalledModels = NamedModels(std::move(names));
  } catch (const std::bad_alloc&) {
    return {TFailureKind::OutOfMemory, u"There is not enough memory to list the models."};
  }
  fLoaded = true;
  return {};
}

bool TCatalogue::Fill(bool AForce, TFailure& AFailure, int32_t* AStatus) {
  AFailure = {};
  if (AStatus)
    *AStatus = 0;
  TakeInFinishedListing();
  if (fLoaded && !AForce)
    return true;
  TServerRequest request = fApi.ListingRequest();
  // A generation may wait an hour; the host waits for this one.
  request.Silence = fLimits.Silence;
  TServerResult result = fClient.Send(std::move(request));
  if (AStatus)
    *AStatus = result.Status;
  if ((AFailure = result.Failure))
    return false;
  // An error status is said, and its answer read as any other.
  if (!result.StatusMessage.empty())
    AFailure = {TFailureKind::HTTPStatus, result.StatusMessage};
  const std::string content = std::move(result.Body);
  if (content.empty()) {
    fLoaded = false;
    return false;
  }
  if (TFailure unread = ReadListing(content)) {
    AFailure = std::move(unread);
    return false;
  }
  return true;
}

void TCatalogue::StartBackgroundListing() noexcept {
  // One listing at a time: a host that calls Init again and again waits for the first answer.
  TakeInFinishedListing();
  if (fListing)
    return;
  try {
    TServerRequest request = fApi.ListingRequest();
    request.Silence = fLimits.BackgroundSilence;
    auto listing =
        std::make_shared<TBackgroundListing>(fClient.SettingsForWorker(), std::move(request));
    if (StartDetachedWorker([listing] { listing->Run(); }))
      fListing = std::move(listing);
  } catch (...) {
    // Not being able to start the listing only means the models are listed on demand.
  }
}

bool TCatalogue::IsListingInFlight() {
  TakeInFinishedListing();
  return fListing != nullptr;
}

void TCatalogue::TakeInFinishedListing() {
  if (!fListing)
    return;
  std::string content;
  if (!fListing->TakeAnswer(content))
    return; // still running
  fListing.reset();
  // An empty answer, a failed request or a failure to read the answer changes nothing.
  if (!content.empty())
    ReadListing(content);
}

void TCatalogue::WaitForBackgroundListing() {
  if (!fListing)
    return;
  fListing->WaitUntilFinished();
  TakeInFinishedListing();
}

void TCatalogue::Forget() {
  TakeInFinishedListing();
  fLoaded = false;
  fState.InstalledModels.clear();
}

void TCatalogue::Add(const std::u16string& AID) {
  TakeInFinishedListing();
  std::u16string displayName = DisplayName(AID);
  fState.InstalledModels.push_back({AID, std::move(displayName)});
}

void TCatalogue::Remove(size_t AIndex) {
  TakeInFinishedListing();
  auto& models = fState.InstalledModels;
  if (AIndex < models.size())
    models.erase(models.begin() + static_cast<std::ptrdiff_t>(AIndex));
}

std::u16string TCatalogue::DisplayName(const std::u16string& AID) {
  if (const char16_t* known = KnownDisplayName(AID))
    return known;
  for (const auto& entry : Models())
    if (SameTextAscii(entry.ID, AID) && !entry.DisplayName.empty())
      return entry.DisplayName;
  return GeneratedDisplayName(AID);
}

bool TCatalogue::IsInstalled(std::u16string_view AID) {
  for (const auto& entry : Models())
    if (EntryProvidesModel(entry.ID, AID))
      return true;
  return false;
}

std::u16string TCatalogue::Resolve(const std::u16string& ARequested) {
  const auto& models = Models();
  for (const auto& entry : models)
    if (entry.ID == ARequested)
      return ARequested;
  // The same model under another tag: llama3.2 is llama3.2:1b before it is llama3:latest.
  const std::u16string_view requestedBase = NameBeforeTag(ARequested);
  if (!requestedBase.empty())
    for (const auto& entry : models)
      if (NameBeforeTag(entry.ID) == requestedBase)
        return entry.ID;
  // Else the model whose name the request contains, the longest such name first:
  // qwen2.5-coder is qwen2.5-coder:7b, not qwen2.5:7b, whatever the list order.
  const TInstalledModel* best = nullptr;
  size_t bestLength = 0;
  for (const auto& entry : models) {
    const size_t colon = entry.ID.find(u':');
    if (colon != std::u16string::npos && colon > bestLength &&
        ContainsText(ARequested, std::u16string_view(entry.ID).substr(0, colon))) {
      best = &entry;
      bestLength = colon;
    }
  }
  if (best)
    return best->ID;
  for (const char16_t* preferred : PreferredModels)
    if (IsInstalled(preferred))
      for (const auto& entry : models)
        if (ContainsText(entry.ID, preferred))
          return entry.ID;
  if (!models.empty())
    return models.front().ID;
  return kFallbackTextModel;
}

std::u16string TCatalogue::ResolveVision(const std::u16string& ARequested) {
  const auto& models = Models();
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

std::u16string TCatalogue::IDs() {
  return Joined(Models(), &TInstalledModel::ID);
}

std::u16string TCatalogue::Names() {
  return Joined(Models(), &TInstalledModel::DisplayName);
}

bool IsKnownModel(std::u16string_view AModelID) {
  for (const auto& known : KnownModels)
    if (ContainsText(AModelID, known.ID) || ContainsText(known.ID, AModelID))
      return true;
  return false;
}

bool SupportsVision(const std::u16string& AModel) {
  const std::u16string model = StripLatestTag(AModel);
  if (SameTextAscii(std::u16string_view(model).substr(0, 5), u"llava"))
    return true;
  for (const char16_t* vision : VisionModels)
    if (SameTextAscii(model, vision))
      return true;
  return false;
}

} // namespace kalvor
