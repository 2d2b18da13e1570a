// The download's status stream: lines joined across reads with bounded memory, and what each
// status line tells the install flow.
#include "net/AnswerLimits.h"
#include "platform/LineSplitter.h"
#include "platform/Utf16.h"
#include "json/PullStatusLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kalvor {
namespace {

using TKind = TPullStatusLine::TKind;

// Plays the reads into the splitter in order and returns the lines it hands out. Each line arrives
// as a view, so it is copied into a string before the next read. Without AFinish an unfinished
// tail stays in the splitter, where the caller can measure it with PendingSize().
std::vector<std::string> FeedAll(TLineSplitter& AReader, const std::vector<std::string>& AReads,
                                 bool AFinish) {
  std::vector<std::string> lines;
  const auto collect = [&lines](std::string_view ALine) { lines.emplace_back(ALine); };
  for (const std::string& data : AReads)
    AReader.Feed(data, collect);
  if (AFinish)
    AReader.Finish(collect);
  return lines;
}

// Only the line feed ends a line, and it is not part of what is handed out; a carriage return
// before it stays. The reads "ab", "c", "d\ne" give the line "abcd" and leave one byte, the e,
// pending.
TEST(PullStatusReaderTest, LinesAcrossReads) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Reads;
    bool Finish;
    std::vector<std::string> Lines;
    size_t Pending;
  } cases[] = {
      {"one read, two lines", {"a\nb\n"}, false, {"a", "b"}, 0},
      {"line split over two reads", {"{\"st", "atus\":1}\n"}, false, {"{\"status\":1}"}, 0},
      {"line split over three reads", {"ab", "c", "d\ne"}, false, {"abcd"}, 1},
      {"read ending at a line feed", {"a\n", "b\n"}, false, {"a", "b"}, 0},
      {"empty lines are lines", {"\n\na\n"}, false, {"", "", "a"}, 0},
      {"empty reads change nothing", {"", "a", "", "\n"}, false, {"a"}, 0},
      {"unfinished tail is held", {"a\nbc"}, false, {"a"}, 2},
      {"finish hands over the tail", {"a\nbc"}, true, {"a", "bc"}, 0},
      {"finish without tail", {"a\n"}, true, {"a"}, 0},
      {"carriage return stays with the line", {"a\r\n"}, false, {"a\r"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLineSplitter reader(kMaxPullLineBytes);
    EXPECT_EQ(FeedAll(reader, c.Reads, c.Finish), c.Lines);
    // Asked after FeedAll, since Finish hands over the tail and leaves nothing pending.
    EXPECT_EQ(reader.PendingSize(), c.Pending);
  }
}

TEST(PullStatusReaderTest, EverySplitPositionGivesTheSameLines) {
  // The two bytes of the ü may fall into different reads. The splitter has to join bytes without
  // looking at characters.
  const std::string stream = "{\"status\":\"pulling a\",\"total\":200,\"completed\":50}\n"
                             "{\"error\":\"gone \xC3\xBC\"}\n{\"status\":\"success\"}\n";
  const std::vector<std::string> expected = {
      "{\"status\":\"pulling a\",\"total\":200,\"completed\":50}", "{\"error\":\"gone \xC3\xBC\"}",
      "{\"status\":\"success\"}"};
  // Two cuts make three reads, some of them empty when a cut lies at an end or both coincide. The
  // second cut moves in steps of 7 to limit the number of runs, but it starts at the first one, so
  // its positions shift with every outer round.
  for (size_t first = 0; first <= stream.size(); ++first)
    for (size_t second = first; second <= stream.size(); second += 7) {
      SCOPED_TRACE(std::to_string(first) + "/" + std::to_string(second));
      TLineSplitter reader(kMaxPullLineBytes);
      EXPECT_EQ(FeedAll(reader,
                        {stream.substr(0, first), stream.substr(first, second - first),
                         stream.substr(second)},
                        false),
                expected);
      EXPECT_EQ(reader.PendingSize(), 0u);
    }
}

// A line of exactly the limit is delivered, and one byte more drops the whole line, not just the
// excess. The splitter has to remember that it is dropping until the line feed comes: after limit
// x's and "y", the read "zz\n" still belongs to the dropped line, and "ok" is the next one
// delivered.
TEST(PullStatusReaderTest, OverlongLineIsDroppedAndMemoryStaysBounded) {
  const size_t limit = kMaxPullLineBytes;
  struct TCase {
    const char* Name;
    std::vector<std::string> Reads;
    std::vector<std::string> Lines;
  } cases[] = {
      {"limit itself is kept",
       {std::string(limit, 'x') + "\nok\n"},
       {std::string(limit, 'x'), "ok"}},
      {"one byte more in one read", {std::string(limit + 1, 'x') + "\nok\n"}, {"ok"}},
      {"one byte more across reads", {std::string(limit, 'x'), "y", "zz\n", "ok\n"}, {"ok"}},
      {"line feed right after the limit", {std::string(limit, 'x'), "y\nok\n"}, {"ok"}},
      {"finish after an overlong tail", {"a\n", std::string(limit + 5, 'x')}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLineSplitter reader(kMaxPullLineBytes);
    // Finishing must add nothing after a complete line and must not hand over the remains of an
    // overlong one.
    EXPECT_EQ(FeedAll(reader, c.Reads, true), c.Lines);
  }

  TLineSplitter reader(kMaxPullLineBytes);
  const std::string kibibyte(1024, 'x');
  const auto none = [](std::string_view) { ADD_FAILURE() << "no line expected"; };
  // Feeds 4 MiB without a line feed. The held bytes may not pass the limit after any read, and the
  // callback fails the test if a piece of the line is delivered early.
  for (int i = 0; i < 4096; ++i) {
    reader.Feed(kibibyte, none);
    ASSERT_LE(reader.PendingSize(), limit);
  }
  std::vector<std::string> lines;
  // The first line feed only ends the dropped line; normal reading resumes with the text after it.
  reader.Feed("end of the long line\n{}\n",
              [&](std::string_view ALine) { lines.emplace_back(ALine); });
  EXPECT_EQ(lines, std::vector<std::string>{"{}"});
}

// Status is looked at first, and its exact text "success" wins over an error in the same object.
// Progress needs a status that starts with pulling or downloading, a completed member and a total
// that is a whole number other than zero. An error counts only as a string, also beside a status
// that is no string. Case matters, and a line that is not exactly one JSON object is ignored.
// Blanks around the object do no harm, which matters because the splitter leaves a carriage return
// on the line.
TEST(PullStatusLineTest, WhatALineTells) {
  struct TCase {
    const char* Line;
    TKind Kind;
    // Rounded toward zero and not held within 0 to 100: 2 of 3 gives 66, 250 of 200 gives 125. A
    // completed value that cannot be read as a whole number counts as 0 and the line is still
    // progress, whereas an unreadable total makes the line ignored. Numbers in quotes are
    // accepted.
    int32_t Percent;
    // Empty for every kind but an error, and an error may be empty too, so the kind and not the
    // text tells whether something failed.
    const char16_t* Error;
  } cases[] = {
      {R"({"status":"pulling 6a0746a1ec1a","total":200,"completed":50})", TKind::Progress, 25, u""},
      {R"({"status":"pulling x","total":3,"completed":2})", TKind::Progress, 66, u""},
      {R"({"status":"downloading sha256:1","total":"300","completed":"100"})", TKind::Progress, 33,
       u""},
      {R"({"completed":0,"total":10,"status":"pulling x","digest":"d"})", TKind::Progress, 0, u""},
      {R"({"status":"pulling x","total":200,"completed":250})", TKind::Progress, 125, u""},
      {R"({"status":"pulling x","total":-200,"completed":50})", TKind::Progress, -25, u""},
      {R"({"status":"pulling x","total":200,"completed":1.5})", TKind::Progress, 0, u""},
      {R"({"status":"pulling x","total":200,"completed":null})", TKind::Progress, 0, u""},
      {R"({"status":"pulling x","total":200,"completed":"12a"})", TKind::Progress, 0, u""},
      {R"({"status":"pulling x","total":200,"completed":"+100"})", TKind::Progress, 50, u""},
      {"  {\"status\":\"pulling x\",\"total\":4,\"completed\":1}\r", TKind::Progress, 25, u""},
      {R"({"status":"pulling manifest"})", TKind::Ignored, 0, u""},
      {R"({"status":"pulling x","total":200})", TKind::Ignored, 0, u""},
      {R"({"status":"pulling x","completed":200})", TKind::Ignored, 0, u""},
      {R"({"status":"pulling x","total":0,"completed":0})", TKind::Ignored, 0, u""},
      {R"({"status":"pulling x","total":2.5,"completed":1})", TKind::Ignored, 0, u""},
      {R"({"status":"pulling x","total":"abc","completed":1})", TKind::Ignored, 0, u""},
      {R"({"status":"pulling x","total":18446744073709551615,"completed":1})", TKind::Ignored, 0,
       u""},
      {R"({"status":"Pulling x","total":2,"completed":1})", TKind::Ignored, 0, u""},
      {R"({"status":"verifying sha256 digest"})", TKind::Ignored, 0, u""},
      {R"({"status":"success"})", TKind::Success, 0, u""},
      {R"({"status":"success","error":"status wins"})", TKind::Success, 0, u""},
      {R"({"status":"Success"})", TKind::Ignored, 0, u""},
      {R"({"status":"success "})", TKind::Ignored, 0, u""},
      {R"({"status":"pulling success"})", TKind::Ignored, 0, u""},
      {R"({"error":"pull model manifest: file does not exist"})", TKind::Error, 0,
       u"pull model manifest: file does not exist"},
      {"{\"error\":\"Fehler \xC3\xBC\"}", TKind::Error, 0, u"Fehler \u00FC"},
      {R"({"status":5,"error":"status not a text"})", TKind::Error, 0, u"status not a text"},
      {R"({"error":""})", TKind::Error, 0, u""},
      {R"({"error":7})", TKind::Ignored, 0, u""},
      {R"({"status":"pulling x","total":2)", TKind::Ignored, 0, u""},
      {R"(,"completed":1})", TKind::Ignored, 0, u""},
      {R"({"status":"success"}{"error":"x"})", TKind::Ignored, 0, u""},
      {"", TKind::Ignored, 0, u""},
      {"[1,2]", TKind::Ignored, 0, u""},
      {"\"pulling\"", TKind::Ignored, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    const TPullStatusLine line = ReadPullStatusLine(c.Line);
    EXPECT_EQ(line.Kind, c.Kind);
    EXPECT_EQ(line.Percent, c.Percent);
    EXPECT_EQ(Utf16ToUtf8(line.Error), Utf16ToUtf8(c.Error));
  }
}

// The plain formula completed * 100 / total overflows for large counts, so the extremes of int64_t
// are tried in both places. The quotient is cut toward zero: kMax over kMin is just short of -100
// and gives -99. A total of 0 gives 0.
TEST(PullStatusLineTest, PercentageWithoutOverflow) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
  struct TCase {
    int64_t Completed, Total;
    // Results beyond int32_t stop at its ends. 21474836 over 1 is 2147483600 and still fits, while
    // 21474837 would be 2147483700 and becomes the maximum.
    int32_t Percent;
  } cases[] = {
      {50, 200, 25},
      {2, 3, 66},
      {-2, 3, -66},
      {2, -3, -66},
      {-2, -3, 66},
      {0, 5, 0},
      {7, 0, 0},
      {kMax - 1, kMax, 99},
      {kMax, kMax - 1, 100},
      {kMin, kMin, 100},
      {kMin + 1, kMin, 99},
      {kMax, kMin, -99},
      {kMax / 2, kMax, 49},
      {kMax, 1, kMax32},
      {kMin, 1, kMin32},
      {21474836, 1, 2147483600},
      {21474837, 1, kMax32},
      {-21474836, 1, -2147483600},
      {-21474837, 1, kMin32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Completed) + "/" + std::to_string(c.Total));
    EXPECT_EQ(PullPercent(c.Completed, c.Total), c.Percent);
  }
  // Small values against plain arithmetic, which cannot overflow there.
  for (int64_t completed = -300; completed <= 300; ++completed)
    for (int64_t total = -300; total <= 300; ++total) {
      // The plain division below has no result for a zero total; the table above covers that case.
      if (total == 0)
        continue;
      // Integer division in C++ also cuts toward zero, so it serves as the reference for all four
      // combinations of signs.
      ASSERT_EQ(PullPercent(completed, total), completed * 100 / total)
          << completed << "/" << total;
    }
}

} // namespace
} // namespace kalvor
