// The model catalogue: listing the installed models, display names, model resolution and the
// model-selection answers.
#include "kalvor/models/Catalogue.h"

#include "kalvor/models/DisplayNames.h"
#include "kalvor/models/ModelIndex.h"
#include "kalvor/models/ModelMatch.h"
#include "kalvor/models/ModelTables.h"
#include "kalvor/server/BackgroundListing.h"

#include "engine/Text.h"
#include "kalvor/server/ServerApi.h"
#include "kalvor/server/ServerClient.h"

#include "kalvor/models/LatestTag.h"
#include "platform/Worker.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace kalvor {

namespace {

std::u16string_view StripLatestTag(std::u16string_view AName) {
  return AName.substr(0, AName.find(kLatestTag));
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

TCatalogue::TCatalogue(TModelState& AState, TServerClient& AClient, TLimits ALimits,
                       const std::atomic<bool>* AStop)
    : fState(AState), fClient(AClient), fLimits(ALimits), fStop(AStop) {}

TCatalogue::~TCatalogue() = default;

const std::vector<TInstalledModel>& TCatalogue::Models() {
  TakeInFinishedListing();
  return fState.InstalledModels;
}

const TModelIndex& TCatalogue::Index() {
  TakeInFinishedListing();
  if (!fIndex || fIndexVersion != fState.Version) {
    fIndex.reset();
    fIndex = std::make_unique<TModelIndex>(fState.InstalledModels);
    fIndexVersion = fState.Version;
  }
  return *fIndex;
}

bool TCatalogue::Loaded() {
  TakeInFinishedListing();
  return fLoaded;
}

TFailure TCatalogue::ReadListing(std::string_view AContent) {
  std::vector<std::u16string> names;
  if (TFailure failure = fClient.Api().ReadListing(AContent, names))
    return failure;
  // The host reads the ids as one text joined with ",": an id holding one would read as two.
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::u16string& AName) {
                               return AName.find(u',') != std::u16string::npos;
                             }),
              names.end());
  try {
    fState.InstalledModels = NamedModels(std::move(names));
    fState.Changed();
  } catch (const std::bad_alloc&) {
    return {TFailureKind::OutOfMemory, u"There is not enough memory to list the models."};
  }
  fLoaded = true;
  fState.ModelsListed = true;
  return {};
}

bool TCatalogue::AwaitFirstListing() {
  TakeInFinishedListing();
  if (fState.ModelsListed || !fState.InstalledModels.empty())
    return true;
  // The host may ask while Init's listing still runs, or after it failed because the server was
  // still starting: the model it names is only known to be there once a listing says so.
  if (fListing) {
    fListing->WaitUntilFinished(fLimits.Silence, fStop);
    TakeInFinishedListing();
  }
  // A listing that failed while this request waited for it is asked once more; one that is still
  // silent after the wait is not waited for twice.
  if (!fListing && !fState.ModelsListed && fState.InstalledModels.empty() &&
      !(fStop && fStop->load())) {
    TFailure ignored;
    Fill(false, ignored);
  }
  return fState.ModelsListed || !fState.InstalledModels.empty();
}

bool TCatalogue::Fill(bool AForce, TFailure& AFailure, int32_t* AStatus) {
  AFailure = {};
  if (AStatus)
    *AStatus = 0;
  TakeInFinishedListing();
  if (fLoaded && !AForce)
    return true;
  TServerRequest request = fClient.Api().ListingRequest();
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
    TServerRequest request = fClient.Api().ListingRequest();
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
  fState.Changed();
}

void TCatalogue::Add(const std::u16string& AID) {
  TakeInFinishedListing();
  std::u16string displayName = DisplayName(AID);
  fState.InstalledModels.push_back({AID, std::move(displayName)});
  fState.Changed();
}

void TCatalogue::Remove(size_t AIndex) {
  TakeInFinishedListing();
  if (AIndex < fState.InstalledModels.size()) {
    fState.InstalledModels.erase(fState.InstalledModels.begin() +
                                 static_cast<std::ptrdiff_t>(AIndex));
    fState.Changed();
  }
}

std::u16string TCatalogue::DisplayName(const std::u16string& AID) {
  if (const char16_t* known = KnownDisplayName(AID))
    return known;
  const size_t named = Index().Named(AID);
  if (named != TModelIndex::kNone)
    return Models()[named].DisplayName;
  return GeneratedDisplayName(AID);
}

bool TCatalogue::IsInstalled(std::u16string_view AID) {
  return Index().Provides(AID);
}

std::u16string TCatalogue::Resolve(const std::u16string& ARequested) {
  if (!AwaitFirstListing() && !ARequested.empty())
    return ARequested;
  const TModelIndex& index = Index();
  const auto& models = Models();
  if (index.Exact(ARequested) != TModelIndex::kNone)
    return ARequested;
  // The same model under another tag: llama3.2 is llama3.2:1b before it is llama3:latest.
  const std::u16string_view requestedBase = NameBeforeTag(ARequested);
  if (!requestedBase.empty()) {
    const size_t sameBase = index.WithBase(requestedBase);
    if (sameBase != TModelIndex::kNone)
      return models[sameBase].ID;
  }
  // Else the model whose name the request contains, the longest such name first:
  // qwen2.5-coder is qwen2.5-coder:7b, not qwen2.5:7b, whatever the list order.
  const size_t contained = index.LongestTaggedNameIn(ARequested);
  if (contained != TModelIndex::kNone)
    return models[contained].ID;
  for (size_t k = 0; k < std::size(PreferredModels); ++k)
    if (index.Preferred(k) != TModelIndex::kNone)
      return models[index.Preferred(k)].ID;
  if (!models.empty())
    return models.front().ID;
  return kFallbackTextModel;
}

std::u16string TCatalogue::ResolveVision(const std::u16string& ARequested) {
  if (!AwaitFirstListing() && !ARequested.empty())
    return ARequested;
  const TModelIndex& index = Index();
  const auto& models = Models();
  if (SupportsVision(ARequested)) {
    if (index.Exact(ARequested) != TModelIndex::kNone)
      return ARequested;
    const size_t sameBase = index.WithVisionBase(BaseModelName(ARequested));
    if (sameBase != TModelIndex::kNone)
      return models[sameBase].ID;
  }
  if (index.FirstVision() != TModelIndex::kNone)
    return models[index.FirstVision()].ID;
  return kFallbackVisionModel;
}

std::u16string TCatalogue::IDs() {
  return Joined(Models(), &TInstalledModel::ID);
}

std::u16string TCatalogue::Names() {
  return Joined(Models(), &TInstalledModel::DisplayName);
}

namespace {

// The catalogue's ids for IsKnownModel, asked once per installed model when the options page is
// drawn: every text that a row's id contains, and the ids by their first character.
struct TKnownIDs {
  std::unordered_set<std::u16string_view> Parts; // views into the fixed table
  std::unordered_map<char16_t, std::vector<std::u16string_view>> ByFirst;
  std::array<std::vector<std::u16string_view>, 128> ByAsciiFirst; // the same, by an ASCII unit
  TKnownIDs() {
    for (const auto& known : KnownModels) {
      const std::u16string_view id = known.ID;
      for (size_t at = 0; at < id.size(); ++at)
        for (size_t length = 1; at + length <= id.size(); ++length)
          Parts.emplace(id.substr(at, length));
      if (!id.empty() && id.front() < 128)
        ByAsciiFirst[id.front()].push_back(id);
      else if (!id.empty())
        ByFirst[id.front()].push_back(id);
    }
  }
};

const TKnownIDs& KnownIDs() {
  // A fixed table: a static destructor may free it, as nothing of the unload touches it.
  static const TKnownIDs ids;
  return ids;
}

} // namespace

bool IsKnownModel(std::u16string_view AModelID) {
  // A row's id in the model's id, or the model's id in a row's id.
  if (AModelID.empty())
    return false;
  const TKnownIDs& known = KnownIDs();
  if (known.Parts.count(AModelID))
    return true;
  for (size_t at = 0; at < AModelID.size(); ++at) {
    if (AModelID[at] < 128) {
      for (const std::u16string_view id : known.ByAsciiFirst[AModelID[at]])
        if (AModelID.substr(at, id.size()) == id)
          return true;
      continue;
    }
    const auto first = known.ByFirst.find(AModelID[at]);
    if (first == known.ByFirst.end())
      continue;
    for (const std::u16string_view id : first->second)
      if (AModelID.substr(at, id.size()) == id)
        return true;
  }
  return false;
}

bool SupportsVision(const std::u16string& AModel) {
  const std::u16string_view model = StripLatestTag(AModel);
  if (SameTextAscii(std::u16string_view(model).substr(0, 5), u"llava"))
    return true;
  for (const char16_t* vision : VisionModels)
    if (SameTextAscii(model, vision))
      return true;
  return false;
}

} // namespace kalvor
