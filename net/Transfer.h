// The one HTTP transfer of the system: a request value goes in, a failure, the status and (when
// asked for) the body come out. The curl handle and its connection are kept from one request to
// the next. TLS, redirect, time-out, silence and answer-size rules live here and nowhere else.
// It knows no proxy fallback order, no module settings and no JSON.
#pragma once

#include "Failure.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

class IBodySource;
class TTransferCancel;

enum class THTTPMethod { Get, Post, Put, Delete };

// An HTTP proxy a request goes through (always HTTP, whatever the address looks like).
struct TProxyRoute {
  std::string Address; // "http://host:port"
  // False: basic only, the credentials go with the first request. True: any scheme the
  // proxy's challenge names, and no credentials before it asked.
  bool AnswerChallenge = false;
  std::string User; // empty: no credentials
  std::string Password;

  bool operator==(const TProxyRoute& AOther) const {
    return Address == AOther.Address && AnswerChallenge == AOther.AnswerChallenge &&
           User == AOther.User && Password == AOther.Password;
  }
  bool operator!=(const TProxyRoute& AOther) const { return !(*this == AOther); }
};

// How a transfer's answer, a chunk at a time, reaches a caller that does not want it kept. Called
// on the transferring thread from inside curl; may throw (the transfer then fails with a
// transport or memory failure). A failure returned ends the transfer with that failure; return
// {} to go on. MUST NOT start another transfer on the same TTransfer.
class ITransferReceiver {
public:
  // The headers of an answer with a status of 200 or more are in, before its first body byte;
  // also for a redirect that is followed.
  virtual TFailure OnHeaders(long AStatus) = 0;
  // The body bytes of each answer that is not a followed redirect, each byte once and in order.
  // AChunk is valid during the call only.
  virtual TFailure OnBody(std::string_view AChunk, long AStatus) = 0;
  // After every body chunk (ABodyArrived) and at least once a second while the transfer runs.
  // ABodyBytes counts the bodies of every answer so far, AUploaded the request bytes sent.
  virtual TFailure OnProgress(int64_t ABodyBytes, int64_t AUploaded, bool ABodyArrived) = 0;

protected:
  ~ITransferReceiver() = default;
};

// One request, built by its caller. Nothing here is kept by the transfer after Perform returns.
struct TTransferRequest {
  THTTPMethod Method = THTTPMethod::Get;
  std::string URL;
  // "Name: value"; "Name:" keeps curl from sending a header of its own with that name.
  std::vector<std::string> HeaderLines;
  std::string UserAgent; // empty: none sent
  std::string_view Body; // not owned; MUST stay valid until Perform returns
  // Instead of Body: a body written while it is sent. Not owned; MUST stay valid until Perform
  // returns.
  IBodySource* BodySource = nullptr;
  std::chrono::milliseconds ConnectTimeout{0}; // zero: curl's own limit
  // Nothing received or sent for this long ends the transfer as timed out; zero: no limit.
  std::chrono::milliseconds SilenceLimit{0};
  // The whole transfer, connection included, ends as timed out after this long, bytes or no
  // bytes (a server that drips its answer); zero: no limit.
  std::chrono::milliseconds TimeLimit{0};
  // None: the body of the final answer is kept in the result, up to MaxAnswerBytes.
  ITransferReceiver* Receiver = nullptr;
  size_t MaxAnswerBytes = 0; // zero: kMaxAnswerBytes
  // None: a direct connection, whatever the environment's proxy variables say.
  std::optional<TProxyRoute> Proxy;
  // A redirect to the same scheme, host and port is followed; to anywhere else it fails as
  // Redirect. False: a redirect is an answer like any other.
  bool FollowSameOriginRedirects = false;
  // Stops the transfer from any thread within milliseconds, also before it started; not owned.
  TTransferCancel* Cancel = nullptr;
  // What the failure texts call this transfer: "the <What> was stopped".
  std::u16string_view What = u"transfer";
};

struct TTransferResult {
  // No connection, a time-out, a cancel, a refused certificate, a redirect elsewhere, a
  // receiver's failure. An answer of any status is no failure: the caller decides.
  TFailure Failure;
  long Status = 0;
  std::string StatusLine;  // "HTTP/1.1 404 Not Found", line end cut
  std::string Body;        // the final answer's body, when no receiver took it
  long NewConnections = 0; // connections this transfer had to open (0: one was reused)
};

class TTransfer {
public:
  // Cheap: libcurl is initialised on the first Perform, so it may be made under a loader lock.
  TTransfer();
  ~TTransfer();
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

  // Runs ARequest on the calling thread and blocks until the answer is in, the transfer failed
  // or it was stopped. Never throws. Not reentrant: one Perform per object at a time.
  TTransferResult Perform(const TTransferRequest& ARequest) noexcept;

private:
  struct TImpl;
  std::unique_ptr<TImpl> fImpl;
};

} // namespace kalvor
