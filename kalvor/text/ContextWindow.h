// How large a context window a request asks for. The server reloads a running model whenever a
// request asks for another context, and also when a request asks for none after the model was
// loaded with one (it falls back to its default). A reload costs seconds, so every request for
// a model carries the context last chosen for it: the one it runs with when first asked, grown
// to the next power of two when a long request needs more, never less, never more than the model
// itself can take.
#pragma once

#include "kalvor/server/RequestBuilder.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

class IContextSizing;
class TServerClient;
struct TServerRequest;
struct TServerResult;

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

// With the model's own limit unknown, a request asks for no more than this: a larger context
// takes more memory than most machines have, for a request that a model rarely can serve.
inline constexpr int64_t kMaxUnknownContextTokens = 131072;

// No model runs with a larger context; a running context above it is a broken answer.
inline constexpr int64_t kMaxRunningContextTokens = 16777216;

// The two questions only tune the context, on the host's thread: each ends within this time,
// and one that failed is not asked again about the same model for a while. The request goes on
// without the answer.
inline constexpr std::chrono::milliseconds kContextQuestionTimeLimit{2000};
inline constexpr std::chrono::minutes kFailedQuestionPause{10};

using TContextClock = std::chrono::steady_clock;

class TContextWindow {
public:
  // AClient sends the two questions (ps, show) as its API builds them; AStop is the operation's
  // stop flag (see TServerClient::Send). All three MUST outlive this object. ANow tells the
  // time for the pause after a failed question; default: the steady clock.
  TContextWindow(TServerClient& AClient, const std::atomic<bool>& AStop,
                 std::function<TContextClock::time_point()> ANow = {})
      : fClient(AClient), fStop(AStop), fNow(std::move(ANow)) {}

  // The "num_ctx" a request for AModel needing ANeeded tokens carries: the context chosen for
  // the model so far, grown when the request does not fit it; nullopt while none was chosen (the
  // model runs with the server's default, and a request that fits it names none). The first
  // request for a model asks the server what runs (ps); a request that needs more than the
  // chosen context asks again and, once per model, for the model's own limit (show).
  std::optional<int64_t> ContextFor(const std::u16string& AModel, int64_t ANeeded);

private:
  struct TModelContext {
    bool RunningKnown = false;     // the server answered what runs
    std::optional<int64_t> Chosen; // only ever grows
    // When a question about the model last failed; none asked before then plus the pause.
    std::optional<TContextClock::time_point> RunningFailed, LimitFailed;
  };
  // Asks what runs; a model running with more than the default keeps that context.
  void LearnRunningContext(const IContextSizing& ASizing, const std::u16string& AModel,
                           TModelContext& AContext);
  std::optional<int64_t> ModelLimit(const IContextSizing& ASizing, const std::u16string& AModel,
                                    TModelContext& AContext);
  // Sends one of the questions within its time limit; false (and AFailed set) when it failed.
  bool Ask(TServerRequest ARequest, TServerResult& AResult,
           std::optional<TContextClock::time_point>& AFailed);
  bool Paused(const std::optional<TContextClock::time_point>& AFailed);
  TContextClock::time_point Now() const { return fNow ? fNow() : TContextClock::now(); }

  TServerClient& fClient;
  const std::atomic<bool>& fStop;
  std::function<TContextClock::time_point()> fNow;
  std::map<std::u16string, TModelContext> fContexts;
  std::map<std::u16string, std::optional<int64_t>> fModelLimits; // asked once per model
};

} // namespace kalvor
