#include "kalvor/install/ModelDownload.h"

#include "net/AnswerLimits.h"
#include "net/HTTPWrapper.h"
#include "platform/Utf16.h"
#include "json/PullStatusLine.h"

#include <new>

namespace kalvor {

TFailure TModelDownload::Run(const TServerRoute& ARoute, const std::u16string& AModelID,
                             const std::string& ABody, const std::u16string& ATitle,
                             std::chrono::milliseconds ASilenceLimit,
                             const std::function<TFailure(std::u16string_view)>& AKeyRefused) {
  fTitle = ATitle;
  fServerError = {};
  fSucceeded = false;
  fLines.Reset();
  if (fCancelled)
    return {TFailureKind::Cancelled, u"The download was cancelled."};

  THTTPTransferOptions options;
  options.Receiver = [this](std::string_view AChunk) { return OnBytes(AChunk); };
  options.SilenceLimit = ASilenceLimit;
  options.Cancel = &fTransferCancel;
  options.HeaderLines = ARoute.HeaderLines;
  // The route's proxy as a value: the wrapper's module-wide settings stay as they are.
  options.Proxy = ARoute.Proxy;
  const TFailure failure = PostWithProxyFallback(
      ARoute.URL, ABody,
      [this](THTTPClient& ASender, uint32_t AMsg, int32_t) { OnProgress(ASender, AMsg); },
      std::move(options));

  if (fCancelled || failure.Kind == TFailureKind::Cancelled) {
    fCancelled = true;
    fLines.Reset();
    return {TFailureKind::Cancelled, u"The download was cancelled."};
  }
  // The stream has ended, so a last line without its line feed is complete.
  fLines.Finish([this](std::string_view ALine) { OnLine(ALine); });
  // A refused key is said as such: the gateway's own words may be anything.
  if (failure.Kind == TFailureKind::KeyRefused) {
    const TFailure refused = AKeyRefused(failure.Text);
    return {refused.Kind, u"Downloading " + AModelID + u" failed: " + refused.Text};
  }
  if (fServerError)
    return fServerError;
  if (failure)
    return {failure.Kind, u"Downloading " + AModelID + u" failed" +
                              (failure.Text.empty() ? u"." : u": " + failure.Text)};
  // A stream cut short, or whose last word was too long to be read, proves nothing.
  if (!fSucceeded)
    return {TFailureKind::BadAnswer, u"Downloading " + AModelID +
                                         u" failed: the server ended its answer without "
                                         u"reporting that the model is installed."};
  return {};
}

void TModelDownload::Cancel() noexcept {
  fCancelled = true;
  // Wakes a download that waits for a silent server.
  fTransferCancel.Cancel();
}

void TModelDownload::Rearm() noexcept {
  // The transfer's cancel first: a cancel that comes in between still ends the flow.
  fTransferCancel.Reset();
  fCancelled = false;
}

void TModelDownload::OnProgress(THTTPClient& ASender, uint32_t AMsg) {
  // A new answer begins (a redirect's target, the next attempt of a proxy fallback): nothing of
  // an earlier one may join its lines.
  if (AMsg == kHTTPMsgHeaders)
    fLines.Reset();
  if (fCancelled)
    ASender.Disconnect();
}

bool TModelDownload::OnBytes(std::string_view AChunk) {
  if (fCancelled)
    return false;
  try {
    fLines.Feed(AChunk, [this](std::string_view ALine) { OnLine(ALine); });
  } catch (const std::bad_alloc&) {
    // The line that did not fit is lost; the stream goes on.
  }
  return !fCancelled;
}

void TModelDownload::OnLine(std::string_view ALine) {
  // Once the host asked to stop, it is told nothing more about this download.
  if (fCancelled)
    return;
  try {
    TPullStatusLine line = ReadPullStatusLine(ALine);
    switch (line.Kind) {
    case TPullStatusLine::TKind::Progress: {
      // A copy is called, so a host that registers another callback from inside its own stays
      // safe.
      const TExternalProgressCallback callback = fState.ProgressCallback;
      if (callback)
        callback(line.Percent, 100, fTitle);
      break;
    }
    case TPullStatusLine::TKind::Error:
      fServerError = {TFailureKind::ServerError, CutText(line.Error, kMaxQuotedErrorChars)};
      break;
    case TPullStatusLine::TKind::Success:
      fSucceeded = true;
      break;
    case TPullStatusLine::TKind::Ignored:
      break;
    }
  } catch (...) {
    // A failure ends the work on this line only.
  }
}

} // namespace kalvor
