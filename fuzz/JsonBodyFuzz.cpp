// Fuzz target: the request-body writer, checked by reading its output back. The input is a
// program of values (objects, arrays, strings of any UTF-16 units, any doubles); the body must
// be pure ASCII, parse as JSON, and hold every string and number that was written.
#include "FuzzBytes.h"
#include "FuzzCheck.h"
#include "FuzzText.h"

#include "platform/Utf16.h"
#include "json/JsonBody.h"
#include "json/JsonRead.h"

#include <rapidjson/reader.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace kalvor;

namespace {

// Turns the input bytes into calls on a TJsonBody and keeps, beside them, a flat list of the
// events a parser should report. TWriter appends to that list with each call it makes on the body;
// TRecorder fills a second list from rapidjson's callbacks, and the entry point compares the two
// index by index. Both sides must agree on one form: text as UTF-16 after surrogate repair,
// numbers of any JSON type as double, infinities and NaN as Null.
struct TEvent {
  enum class TKind {
    StartObject,
    EndObject,
    StartArray,
    EndArray,
    Key,
    String,
    Number,
    Bool,
    Null
  };
  TKind Kind;
  // Filled for Key and String only; the other kinds leave it empty, so comparing it does them no
  // harm.
  std::u16string Text;
  // The value of a Number, 1 or 0 for a Bool. A Null expected in place of an infinity or NaN still
  // carries that value here.
  double Number = 0;

  // Not symmetric: the left side is what was written, B what was read, and the tolerance scales
  // with the left. For 0.1 it is 1e-15; for zero it is zero, so only a zero matches, of either
  // sign.
  bool operator==(const TEvent& B) const {
    if (Kind != B.Kind || Text != B.Text)
      return false;
    if (Kind == TKind::Bool)
      return Number == B.Number;
    // 15 significant digits, read back by a correctly rounding parser.
    if (Kind == TKind::Number)
      return std::isfinite(B.Number) && std::fabs(B.Number - Number) <= 1e-14 * std::fabs(Number);
    // The kinds left have no number to compare, so a Null that holds an infinity equals the Null
    // read back with 0.
    return true;
  }
};
using TKind = TEvent::TKind;

// The values as rapidjson's reader reports them, strings as UTF-16.
struct TRecorder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TRecorder> {
  std::vector<TEvent> Events;
  // The true goes back to rapidjson through the callbacks; false would end the parse with an
  // error.
  bool Add(TKind AKind, double ANumber = 0) {
    Events.push_back({AKind, {}, ANumber});
    return true;
  }
  // The length is passed on because a string may hold U+0000, where a C string would end early.
  bool AddText(TKind AKind, const char* AText, rapidjson::SizeType ALength) {
    Events.push_back({AKind, Utf8ToUtf16({AText, ALength}), 0});
    return true;
  }
  bool Null() { return Add(TKind::Null); }
  bool Bool(bool AValue) { return Add(TKind::Bool, AValue); }
  // The reader picks the callback from how a number is spelled. All of them record a Number, so 1
  // and 1.0 give the same event.
  bool Int(int AValue) { return Add(TKind::Number, AValue); }
  bool Uint(unsigned AValue) { return Add(TKind::Number, AValue); }
  bool Int64(int64_t AValue) { return Add(TKind::Number, static_cast<double>(AValue)); }
  bool Uint64(uint64_t AValue) { return Add(TKind::Number, static_cast<double>(AValue)); }
  bool Double(double AValue) { return Add(TKind::Number, AValue); }
  bool String(const char* AText, rapidjson::SizeType ALength, bool) {
    return AddText(TKind::String, AText, ALength);
  }
  bool Key(const char* AText, rapidjson::SizeType ALength, bool) {
    return AddText(TKind::Key, AText, ALength);
  }
  bool StartObject() { return Add(TKind::StartObject); }
  bool EndObject(rapidjson::SizeType) { return Add(TKind::EndObject); }
  bool StartArray() { return Add(TKind::StartArray); }
  bool EndArray(rapidjson::SizeType) { return Add(TKind::EndArray); }
};

// Writes the program of ABytes into ABody, and into AExpected what reading it back must give.
class TWriter {
public:
  // Both arguments are kept by reference and must outlive the writer.
  TWriter(TJsonBody& ABody, std::vector<TEvent>& AExpected) : fBody(ABody), fExpected(AExpected) {}

  // The low three bits of a byte choose the operation, the higher ones are free for its variants.
  // Byte 0x17 is 23, 23 % 8 is 7, and bit 0x10 is set, so it writes true; 0x07 writes false.
  void Run(fuzz::TFuzzBytes& ABytes) {
    // The body must be a container, so the program runs inside an object.
    Open(true);
    // The limit counts the outer object too. Reaching it ends the program with input left over,
    // and the loop below still closes what is open.
    while (!ABytes.Empty() && fOpen.size() < 2000) {
      const uint8_t op = ABytes.Byte();
      switch (op % 8) {
      case 0:
        BeforeValue(ABytes);
        Open(true);
        break;
      case 1:
        BeforeValue(ABytes);
        Open(false);
        break;
      case 2:
        // The outer object stays open until the end: BeforeValue calls fOpen.back(), which needs
        // at least one open container. With only that one open, the byte does nothing.
        if (fOpen.size() > 1)
          Close();
        break;
      case 3:
      case 4: {
        BeforeValue(ABytes);
        const std::u16string text = ABytes.Units(ABytes.Byte());
        CheckString(text);
        fBody.String(text);
        fExpected.push_back({TKind::String, fuzz::WithoutLoneSurrogates(text)});
        break;
      }
      case 5:
      case 6: {
        BeforeValue(ABytes);
        // The top bit picks the table: 0x85 is 133, 133 % 8 is 5, and 0x80 is set, so the next
        // byte chooses an extreme value. 0x05 takes a double from the input instead.
        const double value = op & 0x80 ? Extreme(ABytes.Byte()) : ABytes.Double();
        fBody.Number(value);
        // JSON has no infinity or NaN, so the body is expected to hold null for them.
        fExpected.push_back({std::isfinite(value) ? TKind::Number : TKind::Null, {}, value});
        break;
      }
      case 7:
        BeforeValue(ABytes);
        fBody.Bool(op & 0x10);
        fExpected.push_back({TKind::Bool, {}, (op & 0x10) ? 1.0 : 0.0});
        break;
      }
    }
    while (!fOpen.empty())
      Close();
  }

private:
  // Values at the edges of the double range and of the integer types, reached by remainder: with
  // 24 entries, choice 30 gives entry 6, the positive infinity. The literal 9007199254740993 is
  // already 9007199254740992 as a double.
  static double Extreme(uint8_t AChoice) {
    static const double kValues[] = {std::numeric_limits<double>::max(),
                                     -std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::min(),
                                     std::numeric_limits<double>::denorm_min(),
                                     std::numeric_limits<double>::lowest(),
                                     std::numeric_limits<double>::epsilon(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN(),
                                     -0.0,
                                     9.0e15,
                                     -9.0e15,
                                     8999999999999999.0,
                                     9007199254740993.0,
                                     1.0e15 + 0.5,
                                     3.2 - 2,
                                     0.1,
                                     1.0 / 3,
                                     1.7976931348623e308,
                                     2.2250738585072014e-308 * 0.999,
                                     -9223372036854775808.0,
                                     18446744073709551616.0,
                                     1e-320,
                                     4.9406564584124654e-324 * 3};
    return kValues[AChoice % (sizeof kValues / sizeof kValues[0])];
  }

  // The documented escaping, unit for unit.
  static void CheckString(const std::u16string& AText) {
    // Written to a string of its own, so the body under test is not touched. Comparing the exact
    // bytes catches a different choice of escape, which parsing would hide.
    std::string written;
    AppendJsonString(written, AText);
    FUZZ_CHECK(written == test::DocumentedJsonString(AText));
  }

  // Inside an object every value comes after its key, any UTF-8 bytes.
  void BeforeValue(fuzz::TFuzzBytes& ABytes) {
    // In an array no key is written and no input byte is used for one.
    if (!fOpen.back())
      return;
    // At most 15 bytes, so names are often short, empty or repeated. Repeats are kept, since the
    // events are compared in order and not looked up by name.
    const std::string_view name = ABytes.Bytes(ABytes.Byte() % 16);
    fBody.Key(name);
    // Bytes that are not valid UTF-8 must come out of the body as Utf8ToUtf16 turns them.
    fExpected.push_back({TKind::Key, Utf8ToUtf16(name)});
  }
  void Open(bool AObject) {
    if (AObject)
      fBody.StartObject();
    else
      fBody.StartArray();
    fExpected.push_back({AObject ? TKind::StartObject : TKind::StartArray});
    fOpen.push_back(AObject);
  }
  void Close() {
    if (fOpen.back())
      fBody.EndObject();
    else
      fBody.EndArray();
    // The kind is read from the stack before the pop, which would expose the enclosing container's
    // kind.
    fExpected.push_back({fOpen.back() ? TKind::EndObject : TKind::EndArray});
    fOpen.pop_back();
  }

  TJsonBody& fBody;
  std::vector<TEvent>& fExpected;
  // Innermost container last.
  std::vector<bool> fOpen; // true: an object
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  fuzz::TFuzzBytes bytes(AData, ASize);
  TJsonBody body;
  std::vector<TEvent> expected;
  TWriter(body, expected).Run(bytes);
  // A copy, because TakeText below empties the body and its result is compared with this.
  const std::string text = body.Text();
  for (const char c : text)
    FUZZ_CHECK(c >= 32 && static_cast<unsigned char>(c) < 128);

  // Read as the answer readers read: lone surrogate escapes repaired first (JsonRead.h), then
  // a strict parse that rounds every number correctly.
  std::string storage;
  const std::string_view repaired = RepairLoneSurrogates(text, storage);
  TRecorder recorder;
  rapidjson::Reader reader;
  // StringStream reads up to a terminating zero, which a string_view does not promise.
  const std::string copy(repaired);
  rapidjson::StringStream input(copy.c_str());
  // The iterative parse keeps deep nesting, up to 2000 levels here, off the call stack.
  const auto parsed =
      reader.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag |
                   rapidjson::kParseValidateEncodingFlag>(input, recorder);
  FUZZ_CHECK(!parsed.IsError());
  // Checked first, so the loop can index both lists by the same i.
  FUZZ_CHECK(recorder.Events.size() == expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (!(expected[i] == recorder.Events[i]))
      std::fprintf(stderr, "value %zu: written %.17g, read %.17g\n", i, expected[i].Number,
                   recorder.Events[i].Number);
    FUZZ_CHECK(expected[i] == recorder.Events[i]);
  }

  FUZZ_CHECK(body.TakeText() == text);
  FUZZ_CHECK(body.Text().empty());
  return 0;
}
