// Test-side client of the scriptable test server (tools/test-server): resets it, queues scripted
// replies and reads back the exact requests it received. For tests only; nothing of the plug-in
// may depend on it, and it talks to no host but the one named in KALVOR_TEST_SERVER.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace kalvor::test {

struct TRecordedRequest {
  std::string Method;
  std::string Path;  // without the query
  std::string Query; // the text after "?", empty when there is none
  std::string Body;  // the body bytes exactly as received, after chunked decoding
  std::map<std::string, std::string> Headers; // lower-cased names; repeated ones joined by ", "
};

// How the server has run its models since the last reset: a model runs with the context its
// request names, else the server's default; another context for a running model is a reload.
struct TModelRuns {
  int Loads = 0;
  int Reloads = 0;
  std::map<std::string, long long> Running; // model -> the context it runs with
};

// ARequests without the questions about running models and their context (ps, show) that the
// engine asks before a text request, for tests about the text requests themselves.
std::vector<TRecordedRequest> WithoutContextQuestions(std::vector<TRecordedRequest> ARequests);

// Lets GoogleTest print a recorded request in a failure message.
void PrintTo(const TRecordedRequest& ARequest, std::ostream* AOut);

// Every operation blocks until the server has answered and throws std::runtime_error when the
// server cannot be reached or refuses the call. Each call uses a transfer of its own, so the
// operations may be called from any thread, also while another one waits.
class TTestServer {
public:
  // Reads KALVOR_TEST_SERVER ("127.0.0.1:PORT"); throws std::runtime_error when it is not set.
  TTestServer();

  static bool IsConfigured();

  // "127.0.0.1:PORT" and "http://127.0.0.1:PORT/api".
  const std::string& HostPort() const { return fHostPort; }
  std::string BaseURL() const;

  // Drops queued steps, recorded requests and released gates. An empty text restores the
  // models the server started with; otherwise AModelsJson is ["name", ...] or
  // {"models": ["name" or {"name": ..., ...}, ...]}.
  void Reset(const std::string& AModelsJson = "");

  // From now on a gateway in front of the server wants "Authorization: Bearer AKey" on every
  // request: none gets 401, another key 403 (quoting the key presented when AEchoKey). An empty
  // AKey removes the gateway; Reset removes it too.
  void WantKey(const std::string& AKey, bool AEchoKey = false);

  // Appends the JSON array of steps to the server's queue.
  void Script(const std::string& AStepsJson);

  // Lets a step or chunk that waits on the gate named AGate go on (also one that starts later).
  void ReleaseGate(const std::string& AGate);

  // The requests recorded since the last reset, in arrival order.
  std::vector<TRecordedRequest> Requests();

  // Waits until at least ACount requests are recorded and returns them; after ATimeoutMs it
  // returns the fewer recorded so far, so the caller's size check names the shortfall.
  std::vector<TRecordedRequest> WaitForRequests(size_t ACount, int ATimeoutMs);

  // The loads and reloads of the models so far.
  TModelRuns ModelRuns();

private:
  struct TReply {
    long Status = 0;
    std::string Body;
  };
  TReply Call(const char* AMethod, const std::string& APath, const std::string* ABody,
              long ATimeoutMs = 30000) const;
  void PostExpectingOk(const std::string& APath, const std::string& ABody) const;

  std::string fHostPort;
};

} // namespace kalvor::test
