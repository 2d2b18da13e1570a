// How an operation failed: a kind that callers act on and tests assert, and the text the user is
// shown. A failure is made once, where it happens; the engine turns it into its LastError in one
// place. A default-constructed value means success.
#pragma once

#include <string>

namespace kalvor {

enum class TFailureKind {
  None,            // no failure
  Refused,         // nothing listens at the address, or the host name is unknown
  TimedOut,        // no connection in time, or the answer stopped arriving
  Cancelled,       // the host asked to stop
  TooLarge,        // the answer passed the size limit for its kind
  HTTPStatus,      // the server answered with an error status
  ServerError,     // the server's own error text
  BadAnswer,       // an answer that cannot be read
  Redirect,        // a redirect that leaves the server
  TLS,             // the server's certificate or the TLS handshake failed
  OutOfMemory,     // an allocation failed while a request was built or read
  BadAddress,      // the configured server address cannot be used
  NotRunning,      // no server process runs on this machine
  Transport,       // any other failure of the transfer
  CutOff,          // the model stopped at its length limit before the answer was complete
  NoReply,         // the model's answer holds nothing but its reasoning
  NothingSelected, // the install flow was given no model to install
  LostTags,        // a translation lost, changed or added a tag, also when asked again
  BadPlaceholders, // a translation lost, respelled or added a placeholder, also when asked again
  ChangedNumbers,  // a translation lost or changed a number of the text, also when asked again
  WrongScript,     // a translation not written in the target language's script
  NoTranslation,   // an answer with no letter for a text that has letters
  UnknownLanguage, // a language code that names no language
  NoOutput,        // the host gave no location for a result
  NotSupported,    // the server's API has no such operation
  KeyRefused,      // the server refused the API key, or wants one (401, 403)
  Internal,        // a failure inside the library that no rule above covers
};

struct TFailure {
  TFailureKind Kind = TFailureKind::None;
  std::u16string Text;

  bool Failed() const { return Kind != TFailureKind::None; }
  explicit operator bool() const { return Failed(); }
};

} // namespace kalvor
