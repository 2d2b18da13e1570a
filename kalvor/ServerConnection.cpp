#include "kalvor/ServerConnection.h"

#include "engine/EngineFailureKinds.h"
#include "kalvor/models/Catalogue.h"

#include "platform/Launch.h"
#include "platform/Process.h"

namespace kalvor {

TServerConnection::TCheck TServerConnection::AnswersListing() {
  // The catalogue's listing has its own silence limit: a host that accepts the connection and
  // then says nothing does not hold the caller for the hour a generation may take.
  TCheck check;
  int32_t status = 0;
  const bool listed = fCatalogue.Fill(true, check.Failure, &status);
  check.Ok = listed && status >= 200 && status < 300;
  return check;
}

bool TServerConnection::IsKnownByAnswersOnly() {
  return !fClient.Address().IsLoopback || !fClient.Api().Capabilities().HasServerProcess;
}

TServerConnection::TCheck TServerConnection::IsServerRunning() {
  const TServerAddress& address = fClient.Address();
  if (address.Failure)
    return {false, address.Failure};
  // Another machine's processes cannot be seen; there the listing is the check.
  if (IsKnownByAnswersOnly())
    return AnswersListing();
  const std::u16string image = ExecutableImageName(fProgram);
  if (IsProcessRunning(image))
    return {true, {}};
  // The check is by name alone: a server started under another name is not found either.
  return {false,
          {TEngineFailureKind::NotRunning,
           u"No model server process runs on this machine: none is named " + image + u"."}};
}

void TServerConnection::StartServer() {
  if (fClient.Address().Failure || IsKnownByAnswersOnly())
    return;
  LaunchDetached(fLaunchProgram, u"serve");
}

TServerConnection::TCheck TServerConnection::CheckConnection() {
  TCheck running = IsServerRunning();
  if (!running.Ok) {
    fCatalogue.Forget();
    return running;
  }
  // A server known by its answers has just been listed by that check.
  if (IsKnownByAnswersOnly())
    return running;
  TCheck listed;
  listed.Ok = fCatalogue.Fill(false, listed.Failure);
  return listed;
}

TServerConnection::TCheck TServerConnection::IsConfigured() {
  TCheck check = CheckConnection();
  if (!check.Ok) {
    // Only a server on this machine can be started; elsewhere the first answer stands.
    if (fClient.Address().Failure || IsKnownByAnswersOnly())
      return check;
    // A server that took the listing and then said nothing runs but hangs: another launch cannot
    // help it, and a second listing would only double the host's wait.
    if (check.Failure.Kind == TFailureKind::TimedOut)
      return check;
    StartServer();
  }
  // No wait after a launch: a server that is not ready yet is found by a later call. A server
  // elsewhere was just asked; asking again would only double the wait.
  if (!IsKnownByAnswersOnly()) {
    check = CheckConnection();
    if (!check.Ok)
      return check;
  }
  check.Ok = !fCatalogue.Models().empty();
  return check;
}

} // namespace kalvor
