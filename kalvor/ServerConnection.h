// Whether the engine can work: the server process on this machine (found by its image name,
// started when needed), a server elsewhere answering its listing, and the installed models.
// Each check returns its answer and the failure the user should read; it sets no error text.
#pragma once

#include "kalvor/server/ServerApi.h"
#include "kalvor/server/ServerClient.h"

#include <string>

namespace kalvor {

class TCatalogue;

class TServerConnection {
public:
  struct TCheck {
    bool Ok = false;
    TFailure Failure;
  };

  // AProgram: the server's program name ("kalvor": image name "kalvor.exe" on Windows);
  // ALaunchProgram: what StartServer runs. AClient and ACatalogue MUST outlive the object.
  TServerConnection(TServerClient& AClient, TCatalogue& ACatalogue, std::u16string AProgram,
                    std::u16string ALaunchProgram)
      : fClient(AClient), fCatalogue(ACatalogue), fProgram(std::move(AProgram)),
        fLaunchProgram(std::move(ALaunchProgram)) {}

  // On this machine: whether the server process exists. Elsewhere, or for an API without a
  // server process: whether the server answers the listing, which then becomes the list.
  TCheck IsServerRunning();
  // Launches the server on this machine; elsewhere nothing. Does not wait for it.
  void StartServer();
  // The server runs and has been listed; when it does not run, nothing counts as installed.
  TCheck CheckConnection();
  // CheckConnection, with one launch of a server on this machine that does not run, and at
  // least one model installed.
  TCheck IsConfigured();

private:
  TCheck AnswersListing();

  // A server known only by its answers: elsewhere, or speaking an API without a process of
  // its own to look for. The listing is then the check, and nothing is launched.
  bool IsKnownByAnswersOnly();

  TServerClient& fClient;
  TCatalogue& fCatalogue;
  std::u16string fProgram;
  std::u16string fLaunchProgram;
};

} // namespace kalvor
