// The engine's knowledge of the installed models: the list (TModelState), whether the server has
// been listed, the background listing that Init starts, display names and the choice of model for
// a request. The list changes only through this object and only on the host's thread; a finished
// background listing is taken in before anything reads the list, so no caller has to.
#pragma once

#include "kalvor/models/InstalledModels.h"

#include "net/Failure.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

class IServerApi;
class TModelIndex;
class TServerClient;
struct TBackgroundListing;

class TCatalogue {
public:
  // How long a listing may stay silent before it fails.
  struct TLimits {
    std::chrono::milliseconds Silence; // the synchronous listing, which the host waits for
    std::chrono::milliseconds BackgroundSilence; // the background listing
  };

  // AState holds the list; AClient sends the synchronous listing in its API, which says what a
  // listing is;
  // AStop, when given, is the text operations' stop flag, which ends the wait for the first
  // listing. All MUST outlive the catalogue.
  TCatalogue(TModelState& AState, TServerClient& AClient, TLimits ALimits,
             const std::atomic<bool>* AStop = nullptr);
  ~TCatalogue();
  TCatalogue(const TCatalogue&) = delete;
  TCatalogue& operator=(const TCatalogue&) = delete;

  // The installed models in list order.
  const std::vector<TInstalledModel>& Models();
  // True once a listing answer has been read.
  bool Loaded();

  // Lists the server unless it was listed already (AForce lists again), with the silence limit of
  // the synchronous listing whatever the request's own. False with the failure when the request
  // failed or memory ran out (list and flag unchanged), false without one for an
  // empty answer (the flag is cleared); an answer that is not the expected JSON lists what it can.
  // An error status (300 to 499) is AFailure too, its answer read as any other. AStatus, when
  // given, gets the answer's status (0 without one).
  bool Fill(bool AForce, TFailure& AFailure, int32_t* AStatus = nullptr);
  // Starts a listing on a worker thread with a client of its own, set up like the catalogue's
  // but with the background silence limit, unless one is already under way. Never throws; a
  // listing that cannot start or fails changes nothing.
  void StartBackgroundListing() noexcept;
  // True while a background listing has been started and its answer not yet taken in.
  bool IsListingInFlight();
  // Blocks until a running background listing has finished and takes its answer in.
  void WaitForBackgroundListing();

  // The server process is gone: nothing is installed, and the next check lists again.
  void Forget();
  // A model that has just been pulled, appended with its display name.
  void Add(const std::u16string& AID);
  // A model that has just been deleted.
  void Remove(size_t AIndex);

  // These four look the list up in an index made again only after the list changed. Resolve and
  // ResolveVision choose a request's model: until a listing has been read in the library's life
  // and while the list is empty, they first wait for the background listing, within the
  // synchronous listing's limit, or list; with no listing still, the name asked for is sent.
  std::u16string DisplayName(const std::u16string& AID);
  bool IsInstalled(std::u16string_view AID);
  std::u16string Resolve(const std::u16string& ARequested);
  std::u16string ResolveVision(const std::u16string& ARequested);
  // The ids and the display names joined with ",".
  std::u16string IDs();
  std::u16string Names();

private:
  void TakeInFinishedListing();
  // Before the first model is resolved: the listing that tells what the request can go to.
  bool AwaitFirstListing();
  const TModelIndex& Index();
  // Replaces the list with the names of a tags answer; unchanged when memory ran out.
  TFailure ReadListing(std::string_view AContent);

  TModelState& fState;
  TServerClient& fClient;
  TLimits fLimits;
  const std::atomic<bool>* fStop;
  bool fLoaded = false;
  std::shared_ptr<TBackgroundListing> fListing;
  std::unique_ptr<TModelIndex> fIndex;
  uint64_t fIndexVersion = 0; // the list's version that fIndex was built for
};

// Fixed answers of the catalogue that need no list.
bool IsKnownModel(std::u16string_view AModelID);
bool SupportsVision(const std::u16string& AModel);

} // namespace kalvor
