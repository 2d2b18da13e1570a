#include "BackgroundListing.h"

namespace kalvor {

TBackgroundListing::TBackgroundListing(const TRESTClient& AClient, const TRESTRequest& ATemplate,
                                       std::chrono::milliseconds ASilenceLimit)
    : fClient(AClient) {
  fClient.OnHTTPProtocolError = nullptr;
  fRequest.Method = TRESTMethod::Get;
  fRequest.Resource = u"tags";
  fRequest.Accept = ATemplate.Accept;
  fRequest.AcceptCharset = ATemplate.AcceptCharset;
  fRequest.ConnectTimeoutMs = ATemplate.ConnectTimeoutMs;
  fRequest.ReadTimeoutMs = static_cast<long>(ASilenceLimit.count());
}

void TBackgroundListing::Run() noexcept {
  std::string content;
  // A failed listing hands over nothing.
  if (!fRequest.Execute())
    content = std::move(fResponse.RawContent);
  std::lock_guard<std::mutex> lock(fLock);
  fContent = std::move(content);
  fFinished = true;
  fFinishedSignal.notify_all();
}

bool TBackgroundListing::TakeAnswer(std::string& AContent) {
  std::lock_guard<std::mutex> lock(fLock);
  if (!fFinished)
    return false;
  AContent = std::move(fContent);
  return true;
}

void TBackgroundListing::WaitUntilFinished() {
  std::unique_lock<std::mutex> lock(fLock);
  fFinishedSignal.wait(lock, [this] { return fFinished; });
}

} // namespace kalvor
