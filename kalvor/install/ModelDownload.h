// One model download of the install flow: the transfer pushes the status stream to this object's
// single line reader, each line becomes a progress report to the host or the server's error,
// and a cancel from any thread ends the transfer at once. It knows nothing of the catalogue.
#pragma once

#include "kalvor/install/ProgressState.h"
#include "kalvor/server/ServerRequest.h"
#include "net/AnswerLimits.h"
#include "platform/LineSplitter.h"

#include "net/Failure.h"
#include "net/TransferCancel.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

class THTTPClient;

class TModelDownload {
public:
  // AState gives the host's callback and the title shown while a model is pulled; it MUST
  // outlive this object.
  explicit TModelDownload(const TProgressState& AState) : fState(AState) {}

  // Pulls AModelID by posting ABody along ARoute (its address, key lines and proxy, as the
  // server client gives them), reporting progress under ATitle; blocks on the calling thread,
  // which the host's callback then runs on. A refused key (401, 403) is said as AKeyRefused says
  // it for the status. Success: the stream said "success" and carried no error line. Else the
  // failure: Cancelled, KeyRefused, ServerError with the server's words, the transfer's own, or
  // BadAnswer for a stream that ended without saying how the download went.
  TFailure Run(const TServerRoute& ARoute, const std::u16string& AModelID, const std::string& ABody,
               const std::u16string& ATitle, std::chrono::milliseconds ASilenceLimit,
               const std::function<TFailure(std::u16string_view)>& AKeyRefused);

  // Any thread, also while nothing runs: the running download ends, and so does every one after
  // it until Rearm. Does not block.
  void Cancel() noexcept;
  bool IsCancelled() const noexcept { return fCancelled; }
  // A new install flow begins.
  void Rearm() noexcept;

private:
  // The transfer's hooks: a new answer starts its lines afresh; bytes as they arrive.
  void OnProgress(THTTPClient& ASender, uint32_t AMsg);
  bool OnBytes(std::string_view AChunk);
  void OnLine(std::string_view ALine);

  const TProgressState& fState;
  std::u16string fTitle; // of the running download
  TLineSplitter fLines{
      kMaxPullLineBytes}; // the one cursor over the stream: the unfinished line between reads
  TTransferCancel fTransferCancel;
  std::atomic<bool> fCancelled{false};
  TFailure fServerError;   // the stream's error line, when one came
  bool fSucceeded = false; // the stream's success line came
};

} // namespace kalvor
