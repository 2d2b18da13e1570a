// One status line of a model download's answer read into what the install flow acts on. Reads
// JSON only; it knows nothing of the stream the line came from or of the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvor {

struct TPullStatusLine {
  enum class TKind {
    Ignored,  // not JSON, another status, or a progress line without usable numbers
    Progress, // a download or pull step with its percentage
    Error,    // the server gave up; Error holds its text, as sent
    Success,  // the status "success": the model is installed
  };
  TKind Kind = TKind::Ignored;
  int32_t Percent = 0;
  std::u16string Error;
};

// A line whose string "status" is exactly "success" is the end of a download that worked. A line
// with a string "status" that contains "downloading" or "pulling" is progress when it has
// "total" and "completed" and the total is not 0. Otherwise a string "error" makes it an error
// line. Numbers count when they are integers or texts of integers, else they are 0. Throws
// std::bad_alloc when memory runs out.
TPullStatusLine ReadPullStatusLine(std::string_view ALine);

// ACompleted * 100 / ATotal truncated towards zero, without overflow, clamped to 32 bits; 0 for a
// total of 0.
int32_t PullPercent(int64_t ACompleted, int64_t ATotal);

} // namespace kalvor
