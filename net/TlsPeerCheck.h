// A second check of a TLS server's certificate chain and host name against the system's trust
// store, after the handshake and before the request is sent. Schannel checks these itself on
// Windows, but Wine's Schannel accepts any certificate; this check closes that gap. It never
// relaxes the TLS back-end's own check and does nothing for other back-ends or plain HTTP.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kalvor {

// For the connection AEasy is about to send a request on (call it from curl's pre-request hook,
// on the transferring thread). True when the connection may be used; false with the reason in
// AError. Blocks while the system builds the chain (which may fetch missing intermediates).
bool CheckTlsPeer(CURL* AEasy, std::string& AError);

} // namespace kalvor
