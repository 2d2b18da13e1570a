// What a TKalvorAIEngine is made of: its parts and the state they keep, each part given only its
// own piece (the catalogue the model state, the install flow the progress state, the text part
// the translation memory). Only the engine's own files and the tests' peer include it.
#pragma once

#include "kalvor/KalvorAIEngine.h"
#include "kalvor/ServerConnection.h"
#include "kalvor/install/InstallFlow.h"
#include "kalvor/install/ProgressState.h"
#include "kalvor/models/Catalogue.h"
#include "kalvor/models/InstalledModels.h"
#include "kalvor/server/ServerClient.h"
#include "kalvor/text/ContextWindow.h"
#include "kalvor/text/TextService.h"
#include "kalvor/text/translation/TranslationMemory.h"

#include <atomic>

namespace kalvor {

struct TKalvorEngineSettings;

struct TKalvorAIEngine::TParts {
  explicit TParts(const TKalvorEngineSettings& ASettings);

  // The state first: every part below keeps a reference into it.
  TModelState Models;
  TProgressState Progress;
  TTranslationMemory TranslationMemory;
  // Set by CancelExecTask, from any thread, before it cancels the running request; emptied when
  // a text operation starts. A cancel between two requests of one operation is not lost.
  std::atomic<bool> ExecCancelled{false};
  // The one client every request of the host's thread goes through.
  TServerClient Client;
  TCatalogue Catalogue;
  TContextWindow ContextWindow;
  TTextService Text;
  TServerConnection Connection;
  TInstallFlow Install;
};

} // namespace kalvor
