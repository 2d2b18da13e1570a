// How an operation failed: a kind that callers act on and tests assert, and the text the user is
// shown. A failure is made once, where it happens; the engine turns it into its LastError in one
// place. A default-constructed value means success. Every layer uses this one type; the kinds
// named here are the transfer's and those of the server's answers, the engine's own kinds are
// named beside the engine (engine/EngineFailureKinds.h) in the range kept for them below.
#pragma once

#include <string>

namespace kalvor {

enum class TFailureKind : int {
  None,        // no failure
  Refused,     // nothing listens at the address, or the host name is unknown
  TimedOut,    // no connection in time, or the answer stopped arriving
  Cancelled,   // the host asked to stop
  TooLarge,    // the answer passed the size limit for its kind
  HTTPStatus,  // the server answered with an error status
  ServerError, // the server's own error text
  BadAnswer,   // an answer that cannot be read
  Redirect,    // a redirect that leaves the server
  TLS,         // the server's certificate or the TLS handshake failed
  OutOfMemory, // an allocation failed while a request was built or read
  BadAddress,  // the configured server address cannot be used
  Transport,   // any other failure of the transfer
  KeyRefused,  // the server refused the API key, or wants one (401, 403)
  Internal,    // a failure inside the library that no rule above covers
};

// Kinds from here on are the engine's: nothing here names them, and nothing here makes them.
inline constexpr int kFirstEngineFailureKind = 64;
static_assert(static_cast<int>(TFailureKind::Internal) < kFirstEngineFailureKind,
              "the transfer's kinds stay below the engine's");

struct TFailure {
  TFailureKind Kind = TFailureKind::None;
  std::u16string Text;

  bool Failed() const { return Kind != TFailureKind::None; }
  explicit operator bool() const { return Failed(); }
};

} // namespace kalvor
