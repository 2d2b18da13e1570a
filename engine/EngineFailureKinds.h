// The engine's own kinds of failure, the ones no transfer makes: what the model answered, what a
// translation check found, what the host or the server's API did not give. They are values of
// the one TFailureKind (net/Failure.h), in the range it keeps for the engine, so that a failure
// of any layer is one TFailure; this struct only names them.
#pragma once

#include "net/Failure.h"

namespace kalvor {

struct TEngineFailureKind {
  TEngineFailureKind() = delete;

  // The model stopped at its length limit before the answer was complete.
  static constexpr TFailureKind CutOff{kFirstEngineFailureKind};
  // The model's answer holds nothing but its reasoning.
  static constexpr TFailureKind NoReply{kFirstEngineFailureKind + 1};
  // The install flow was given no model to install.
  static constexpr TFailureKind NothingSelected{kFirstEngineFailureKind + 2};
  // A translation lost, changed or added a tag, also when asked again.
  static constexpr TFailureKind LostTags{kFirstEngineFailureKind + 3};
  // A translation lost, respelled or added a placeholder, also when asked again.
  static constexpr TFailureKind BadPlaceholders{kFirstEngineFailureKind + 4};
  // A translation lost or changed a number of the text, also when asked again.
  static constexpr TFailureKind ChangedNumbers{kFirstEngineFailureKind + 5};
  // A translation not written in the target language's script.
  static constexpr TFailureKind WrongScript{kFirstEngineFailureKind + 6};
  // An answer with no letter for a text that has letters.
  static constexpr TFailureKind NoTranslation{kFirstEngineFailureKind + 7};
  // A language code that names no language.
  static constexpr TFailureKind UnknownLanguage{kFirstEngineFailureKind + 8};
  // The host gave no location for a result.
  static constexpr TFailureKind NoOutput{kFirstEngineFailureKind + 9};
  // The server's API has no such operation.
  static constexpr TFailureKind NotSupported{kFirstEngineFailureKind + 10};
  // No server process runs on this machine.
  static constexpr TFailureKind NotRunning{kFirstEngineFailureKind + 11};
};

} // namespace kalvor
