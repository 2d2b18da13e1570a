// A body written while it is sent: read in pieces of any size it is the body written whole, again
// after a rewind, and a chat's long message texts are borrowed rather than copied.
#include "kalvor/server/StreamedBody.h"
#include "kalvor/server/RequestBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvor {
namespace {

// A text of AUnits units that mixes plain runs, accents, other scripts and escapes.
std::u16string MixedText(size_t AUnits) {
  const std::u16string pattern =
      u"Gr\u00FC\u00DFe aus K\u00F6ln, \u041F\u0440\u0438\u0432\u0435\u0442 \u4E16\u754C "
      u"\"quoted\"\t\\ \U0001F600\r\n";
  std::u16string text;
  while (text.size() < AUnits)
    text += pattern;
  text.resize(AUnits);
  return text;
}

std::vector<TJsonPart> Parts(const std::u16string& ALong, const std::u16string& AShort) {
  TJsonBody body;
  body.StartArray();
  body.BorrowedString(ALong);
  body.String(u"between");
  body.BorrowedString(AShort);
  body.EndArray();
  return body.TakeParts();
}

std::string ReadAll(TStreamedBody& ABody, size_t APiece) {
  std::string read;
  std::vector<char> buffer(APiece);
  for (;;) {
    const size_t bytes = ABody.Read(buffer.data(), buffer.size());
    if (bytes == 0)
      return read;
    EXPECT_LE(bytes, APiece);
    read.append(buffer.data(), bytes);
  }
}

TEST(StreamedBody, ReadInPiecesOfAnySizeItIsTheWholeBody) {
  // Long texts, one of them nothing but six-byte escapes, so that pieces of any kind fill the
  // body's own buffer and curl's; the piece sizes cover one byte, less than one escape, a little
  // more than the room a piece goes straight into, and curl's usual buffer and more.
  const std::u16string shortText = u"\u00E9";
  for (const std::u16string& longText : {MixedText(100003), std::u16string(100003, u'\u4E16')}) {
    const std::string whole = JoinedJson(Parts(longText, shortText));
    for (const size_t piece : {size_t(1), size_t(5), size_t(6 * 1024 + 7), size_t(16384),
                               size_t(65536), size_t(1) << 20}) {
      SCOPED_TRACE(testing::Message() << "piece " << piece << " of " << whole.size());
      TStreamedBody body(Parts(longText, shortText));
      EXPECT_EQ(body.Size(), whole.size());
      ASSERT_EQ(ReadAll(body, piece), whole);
      char byte = 0;
      EXPECT_EQ(body.Read(&byte, 1), 0u);
      // A request sent again starts from the first byte.
      body.Rewind();
      ASSERT_EQ(ReadAll(body, piece), whole);
    }
  }
}

TEST(StreamedBody, ARewindInTheMiddleStartsAgain) {
  const std::u16string longText = MixedText(70000);
  const std::string whole = JoinedJson(Parts(longText, u""));
  TStreamedBody body(Parts(longText, u""));
  std::vector<char> buffer(50000);
  ASSERT_EQ(body.Read(buffer.data(), buffer.size()), buffer.size());
  body.Rewind();
  EXPECT_EQ(ReadAll(body, 65536), whole);
}

TEST(StreamedBody, AChatBodyBorrowsItsLongMessagesOnly) {
  const std::u16string longText = MixedText(kBorrowedTextUnits);
  const std::vector<TChatMessage> messages = {
      {u"Translate this.", TChatRole::System},
      {longText, TChatRole::User},
  };
  TSampling sampling;
  sampling.Temperature = 0;
  using TBuilder = std::vector<TJsonPart> (*)(const std::u16string&, const TSampling&,
                                              const std::vector<TChatMessage>&);
  for (const TBuilder build : {TBuilder(ChatRequestBody), TBuilder(CompletionChatBody)}) {
    const std::vector<TJsonPart> parts = build(u"llama3.2", sampling, messages);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].Borrowed.data(), messages[1].Text.data());
    EXPECT_NE(parts[0].Written.find(R"("content":"Translate this."})"), std::string::npos);

    TServerRequest request;
    SetJsonBody(request, build(u"llama3.2", sampling, messages));
    ASSERT_TRUE(request.StreamedBody);
    EXPECT_EQ(request.Body, "");
    std::string streamed(request.StreamedBody->Size(), '\0');
    EXPECT_EQ(request.StreamedBody->Read(streamed.data(), streamed.size()), streamed.size());
    EXPECT_EQ(streamed, JoinedJson(parts));

    // One unit shorter, the text is written into the body as every short one is.
    std::vector<TChatMessage> shorter = messages;
    shorter[1].Text.pop_back();
    SetJsonBody(request, build(u"llama3.2", sampling, shorter));
    EXPECT_FALSE(request.StreamedBody);
    EXPECT_EQ(request.Body.size() + 6, streamed.size()) << "the last unit is an escape";
  }
}

} // namespace
} // namespace kalvor
