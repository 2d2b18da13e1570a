// How large a context window a long request asks for. The server picks a context for a model
// from the machine's memory and reloads the model whenever a request asks for another one, so
// a request asks only when it would not fit: for the next power of two that holds it, never
// less than the model runs with, never more than the model itself can take.
#pragma once

#include "RequestBuilder.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

class TRESTRequest;

// The context a server gives a model when nothing else is known (small machines).
inline constexpr int64_t kDefaultContextTokens = 4096;

// A conservative token count for a text: an ASCII character is counted as a third of a token
// (real text runs about four per token), every other code unit as a whole token (scripts
// beyond Latin often take one or more tokens per character).
int64_t EstimatedTokens(std::u16string_view AText);
// The tokens a request needs: its messages with some room for the chat template, and an answer
// of about the same length.
int64_t NeededTokens(const std::vector<TChatMessage>& AMessages);
int64_t NeededTokens(std::u16string_view APrompt);

// The smallest power of two at or above ATokens.
int64_t NextPowerOfTwo(int64_t ATokens);

class TContextWindow {
public:
  // ARequest is a request of its own for the two questions (ps, show), on the engine's client;
  // AStop is the operation's stop flag (see TRESTRequest::Execute). Both MUST outlive this
  // object.
  TContextWindow(TRESTRequest& ARequest, const std::atomic<bool>& AStop)
      : fRequest(ARequest), fStop(AStop) {}

  // The "num_ctx" a request for AModel needing ANeeded tokens asks for, or nullopt when it
  // fits the context the model runs with (short requests ask the server nothing).
  std::optional<int64_t> ContextFor(const std::u16string& AModel, int64_t ANeeded);

private:
  int64_t RunningContext(const std::u16string& AModel);
  std::optional<int64_t> ModelLimit(const std::u16string& AModel);

  TRESTRequest& fRequest;
  const std::atomic<bool>& fStop;
  std::map<std::u16string, std::optional<int64_t>> fModelLimits; // asked once per model
};

} // namespace kalvor
