// A request to the model server and its result, as values: what the server API builds and reads
// and the server client sends. Pure data; nothing here talks to a server.
#pragma once

#include "net/BodySource.h"
#include "net/Failure.h"
#include "net/ProxyAddress.h"
#include "net/RESTClient.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kalvor {

struct TServerRequest {
  TRESTMethod Method = TRESTMethod::Get;
  std::u16string Resource; // relative to the server's base address: "tags", "chat", ...
  std::string Body;        // JSON; empty: none
  // Instead of Body: a body written while it is sent, which borrows the long texts it was made
  // of (a chat's messages); the request MUST be sent before they change.
  std::shared_ptr<IBodySource> StreamedBody;
  // Nothing received for this long ends the request as timed out; zero: the client's limit.
  std::chrono::milliseconds Silence{0};
  // The whole request ends as timed out after this long, bytes or no bytes; zero: no limit.
  std::chrono::milliseconds TimeLimit{0};
};

// A POST of the JSON ABody to AResource.
inline TServerRequest PostRequest(std::u16string AResource, std::string ABody) {
  TServerRequest request;
  request.Method = TRESTMethod::Post;
  request.Resource = std::move(AResource);
  request.Body = std::move(ABody);
  return request;
}

struct TServerResult {
  TFailure Failure; // no answer, a status of 500 and above, a cancel or a time-out
  int32_t Status = 0;
  std::string Body;             // the answer's bytes, also for an error status
  std::u16string StatusMessage; // "404 Not Found" for a status from 300 to 499

  bool Answered() const { return !Failure && Status >= 200 && Status < 300; }
};

// How a transfer of another kind (a model download, through the HTTP wrapper) reaches the server
// by the same rules as every request: the resource's address, the key's header lines and the
// proxy route. Holds the key and the proxy's password: MUST NOT be shown or logged.
struct TServerRoute {
  std::u16string URL;                   // the base address and the resource
  std::vector<std::string> HeaderLines; // "Authorization: Bearer ..." when a key is set
  TProxyAddress Proxy;                  // an empty Host: a direct connection
  bool KeySent() const { return !HeaderLines.empty(); }
};

} // namespace kalvor
