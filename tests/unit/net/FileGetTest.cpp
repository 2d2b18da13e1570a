// Get of file:/// addresses: percent escapes decoded, the file appended to the stream at its
// position in 1 MiB blocks, no callback, and failures only in HTTPLastError.
#include "HTTPTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kalvor::test {
namespace {

namespace fs = std::filesystem;

// Records the size of every block written to it.
class TBlockRecorder : public std::streambuf {
public:
  // Holds one entry per bulk write; characters that come singly through overflow leave none, so
  // the entries show how the writer cut its data.
  std::vector<std::streamsize> Blocks;
  std::string Data;

protected:
  // No put area is ever set up, so nothing is buffered and every bulk write arrives here at its
  // original size. Returning the full count keeps the stream good.
  std::streamsize xsputn(const char* AData, std::streamsize ACount) override {
    Blocks.push_back(ACount);
    Data.append(AData, static_cast<size_t>(ACount));
    return ACount;
  }
  // Returning eof would mark the write as failed, so not_eof turns it into another value even when
  // there is no character to store.
  int_type overflow(int_type AChar) override {
    if (!traits_type::eq_int_type(AChar, traits_type::eof()))
      Data += traits_type::to_char_type(AChar);
    return traits_type::not_eof(AChar);
  }
};

class FileGetTest : public THTTPTest {
protected:
  fs::path Root;

  // The folder carries the running test's name, so tests of this fixture do not share files.
  // Removing it first clears what an aborted run left behind.
  void SetUp() override {
    THTTPTest::SetUp();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // In the build's own test folder: the presets' runs go side by side and must not share it.
    Root = fs::current_path() / (std::string("kalvor-http-") + info->name());
    fs::remove_all(Root);
    fs::create_directories(Root / "My Dir");
  }
  void TearDown() override {
    fs::remove_all(Root);
    THTTPTest::TearDown();
  }

  static void WriteFile(const fs::path& AName, const std::string& AContent) {
    // The temporary stream closes at the end of this statement, so the file is complete before Get
    // reads it. Binary mode keeps line ends untranslated and the size exact.
    std::ofstream(AName, std::ios::binary) << AContent;
  }

  // "file:///" and the folder's name with "/" separators ("C:/..." or "tmp/...").
  std::u16string Address(std::string_view APrefix, std::string_view ARest) const {
    std::u16string folder = Root.generic_u16string();
    if (!folder.empty() && folder[0] == u'/')
      folder.erase(0, 1);
    std::u16string folderEscaped;
    for (const char16_t c : folder)
      folderEscaped += c == u' ' ? std::u16string(u"%20") : std::u16string(1, c);
    return U16(APrefix) + folderEscaped + u"/" + U16(ARest);
  }
};

TEST_F(FileGetTest, AddressesNameTheirFiles) {
  WriteFile(Root / "My Dir" / "a.txt", "in my dir");
  WriteFile(Root / "ab.txt", "ab");
  WriteFile(Root / "Xb.txt", "Xb");
  struct TCase {
    const char* Prefix;
    const char* Rest;
    const char* Expected;
  };
  // Three broken escapes must all lead to ab.txt: "%00" and "%zz" vanish from the middle, a lone
  // "%" from the end. "%58" is "X", so that row reads a different file.
  static const TCase cases[] = {
      {"FILE:///", "My%20Dir/a.txt", "in my dir"},
      {"file:///", "My%20Dir/a.txt", "in my dir"},
      {"FiLe:///", "My%20Dir/a.txt", "in my dir"},
      {"file:///", "a%00b.txt", "ab"},
      {"file:///", "a%zzb.txt", "ab"},
      {"file:///", "ab.txt%", "ab"},
      {"file:///", "%58b.txt", "Xb"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Prefix) + c.Rest);
    Settings().HTTPLastError.clear();
    std::ostringstream out;
    THTTPWrapper wrapper(nullptr);
    wrapper.Get(Address(c.Prefix, c.Rest), out);
    EXPECT_EQ(out.str(), c.Expected);
    EXPECT_EQ(Settings().HTTPLastError, u"");
  }
}

TEST_F(FileGetTest, AppendsAtTheStreamPositionInMebibyteBlocks) {
  std::string content(3 * 1024 * 1024 + 512 * 1024, '\0');
  // The value grows by 7 per byte and by one more per 4,096 bytes, wrapping at 256: byte 0 is 0,
  // byte 4,096 is 1. Data shifted by such a page would not match.
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i * 7 + i / 4096);
  WriteFile(Root / "big.bin", content);

  TBlockRecorder recorder;
  std::ostream out(&recorder);
  out << "prefix";
  THTTPWrapper wrapper(nullptr);
  wrapper.Get(Address("file:///", "big.bin"), out);

  EXPECT_EQ(Settings().HTTPLastError, u"");
  ASSERT_EQ(recorder.Data.size(), 6 + content.size());
  EXPECT_TRUE(recorder.Data == "prefix" + content);
  // The write of "prefix" is recorded before the file's blocks, so only the last four entries
  // count: 3.5 MiB gives three full blocks and a rest of 524,288 bytes.
  const std::vector<std::streamsize> blocks(recorder.Blocks.end() - 4, recorder.Blocks.end());
  EXPECT_EQ(blocks, (std::vector<std::streamsize>{1 << 20, 1 << 20, 1 << 20, 512 * 1024}));
}

TEST_F(FileGetTest, SendsNoCallback) {
  WriteFile(Root / "ab.txt", "ab");
  TCallbackLog log;
  std::ostringstream out;
  {
    // The inner scope ends the wrapper while the log still lives, so its destroy message can be
    // checked below as the only one.
    THTTPWrapper wrapper(log.Proc());
    wrapper.Get(Address("file:///", "ab.txt"), out);
    EXPECT_TRUE(log.Messages.empty());
  }
  EXPECT_EQ(out.str(), "ab");
  ASSERT_EQ(log.Messages.size(), 1u);
  EXPECT_EQ(log.Messages[0].Msg, kHTTPMsgDestroy);
}

TEST_F(FileGetTest, FailuresGoToHTTPLastErrorOnly) {
  WriteFile(Root / "ab.txt", "ab");
  struct TCase {
    const char* Name;
    const char* Rest;
    bool BrokenStream;
    const char* MessagePart;
  };
  // The folder row asks for "My%20Dir" but expects "My Dir": the message names the decoded path.
  // In the stream row the file exists, and only the bad stream makes Get fail.
  static const TCase cases[] = {
      {"missing file", "missing.txt", false, "missing.txt"},
      {"missing folder", "nowhere/ab.txt", false, "nowhere"},
      {"stream refuses the data", "ab.txt", true, "ab.txt"},
      {"a folder", "My%20Dir", false, "My Dir"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings().HTTPLastError.clear();
    std::ostringstream out;
    if (c.BrokenStream)
      out.setstate(std::ios::badbit);
    THTTPWrapper wrapper(nullptr);
    wrapper.Get(Address("file:///", c.Rest), out);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(Ascii(Settings().HTTPLastError).find(c.MessagePart), std::string::npos)
        << Ascii(Settings().HTTPLastError);
  }
}

} // namespace
} // namespace kalvor::test
