// A second check of a TLS server's certificate chain and host name against the system's trust
// store, after the handshake and before the request is sent. Schannel checks these itself on
// Windows, but Wine's Schannel accepts any certificate; this check closes that gap. It never
// relaxes the TLS back-end's own check and does nothing for other back-ends or plain HTTP.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kalvor {

// The TLS rules of every transfer: the peer's certificate and host name checked against the
// system's trust store, TLS 1.2 and newer only. Schannel would otherwise refuse every server
// whose revocation list cannot be fetched (offline, behind a proxy); a revoked certificate still
// fails. Nothing of this applies to plain http. The caller adds CheckTlsPeer as its pre-request
// hook.
void RequireVerifiedTls(CURL* AEasy);

// For the connection AEasy is about to send a request on (call it from curl's pre-request hook,
// on the transferring thread). True when the connection may be used; false with the reason in
// AError. Blocks while the system builds the chain (which may fetch missing intermediates).
bool CheckTlsPeer(CURL* AEasy, std::string& AError);

} // namespace kalvor
