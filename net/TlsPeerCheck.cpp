// Part of the transport back-end, so the one system dependency lives here behind _WIN32: the
// certificate chain functions of crypt32 that Schannel itself uses.
#include "TlsPeerCheck.h"

#ifdef _WIN32
#define SECURITY_WIN32
#include <windows.h>

#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <cstdio>
#include <memory>
#endif

namespace kalvor {

namespace {

#ifdef _WIN32
// The host of the request's address, without the brackets of an IPv6 literal.
std::wstring RequestHost(CURL* AEasy) {
  char* url = nullptr;
  if (curl_easy_getinfo(AEasy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
    return {};
  // The guard is made before the null test below, which is fine because curl_url_cleanup accepts
  // null. Each failed step returns an empty host, which CheckSchannelPeer turns into a refusal.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  char* host = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
    return {};
  std::string text(host);
  curl_free(host);
  // "[::1]" has five characters, so substr(1, 3) leaves "::1", the form a certificate's address is
  // compared with.
  if (text.size() > 1 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  return std::wstring(text.begin(), text.end()); // hosts are ASCII after curl's parsing
}

// Takes codes from two sources, GetLastError and the policy status. An unlisted code keeps the
// general text, and the number is added either way, so CERT_E_EXPIRED ends in "(0x800B0101)".
std::string Reason(DWORD AStatus) {
  const char* text = "it is not valid for this connection";
  switch (AStatus) {
  // The constants are negative HRESULTs; without the cast they would not be valid labels for an
  // unsigned DWORD.
  case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
  case static_cast<DWORD>(CERT_E_CHAINING):
    text = "no trusted authority issued it";
    break;
  case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
    text = "it was issued for another host name";
    break;
  case static_cast<DWORD>(CERT_E_EXPIRED):
    text = "it has expired or is not yet valid";
    break;
  case static_cast<DWORD>(CERT_E_WRONG_USAGE):
    text = "it is not meant for servers";
    break;
  case static_cast<DWORD>(CRYPT_E_REVOKED):
    text = "it has been revoked";
    break;
  }
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(AStatus));
  return std::string("The server's certificate was refused: ") + text + " (" + code + ").";
}

// Works in three steps: take the peer's certificate from the handshake context, build a chain for
// it, then judge that chain by the SSL policy with the request's host. AError is written only on a
// refusal.
bool CheckSchannelPeer(CURL* AEasy, CtxtHandle* AContext, std::string& AError) {
  PCCERT_CONTEXT certificate = nullptr;
  if (QueryContextAttributesW(AContext, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
          SEC_E_OK ||
      !certificate) {
    AError = "The server's certificate could not be read.";
    return false;
  }
  // The query hands over a reference the caller must release; the guard does so on every return
  // below.
  std::unique_ptr<const CERT_CONTEXT, decltype(&CertFreeCertificateContext)> certificateGuard(
      certificate, CertFreeCertificateContext);

  // A writable array, because the usage list takes non-const LPSTR. It must outlive the chain
  // call, which reads it through chainPara.
  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {serverAuth};
  CERT_CHAIN_PARA chainPara = {};
  chainPara.cbSize = sizeof(chainPara);
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  // Success here means only that a chain was built, even one ending in an untrusted root; the
  // verdict comes from the policy call. The certificate's own store is passed so that
  // intermediates sent by the server can be used.
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // Revocation is Schannel's part (best effort); this check is about trust and the name.
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara,
                               0, nullptr, &chain) ||
      !chain) {
    AError = Reason(GetLastError());
    return false;
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, decltype(&CertFreeCertificateChain)> chainGuard(
      chain, CertFreeCertificateChain);

  std::wstring host = RequestHost(AEasy);
  HTTPSPolicyCallbackData https = {};
  https.cbStruct = sizeof(https);
  https.dwAuthType = AUTHTYPE_SERVER;
  // Points into host, which must stay alive and unchanged until the policy call returns.
  https.pwszServerName = host.data();
  CERT_CHAIN_POLICY_PARA policyPara = {};
  policyPara.cbSize = sizeof(policyPara);
  policyPara.pvExtraPolicyPara = &https;
  CERT_CHAIN_POLICY_STATUS status = {};
  status.cbSize = sizeof(status);
  // Without a name to compare, the chain is refused before the policy runs.
  if (host.empty() ||
      !CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &status)) {
    AError = "The server's certificate could not be checked.";
    return false;
  }
  // The call's return value says that the policy could be evaluated; whether the chain passed is
  // in dwError.
  if (status.dwError != 0) {
    AError = Reason(status.dwError);
    return false;
  }
  return true;
}
#endif

} // namespace

bool CheckTlsPeer(CURL* AEasy, std::string& AError) {
  curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(AEasy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      !session->internals)
    return true; // no TLS on this connection
#ifdef _WIN32
  // The type of internals depends on the back-end, so the cast holds only after this test.
  if (session->backend == CURLSSLBACKEND_SCHANNEL)
    return CheckSchannelPeer(AEasy, static_cast<CtxtHandle*>(session->internals), AError);
#else
  (void)AError;
#endif
  return true;
}

void RequireVerifiedTls(CURL* AEasy) {
  // Sets the lowest version accepted, so TLS 1.3 can still be negotiated.
  curl_easy_setopt(AEasy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(AEasy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(AEasy, CURLOPT_SSL_VERIFYHOST, 2L);
  // This option is one bit mask: a later call replaces this flag unless it includes it.
  curl_easy_setopt(AEasy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

} // namespace kalvor
