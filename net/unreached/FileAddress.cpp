/*
 * Recognises a file address by its prefix and copies the file it names into a stream, block by
 * block. CopyFileAddressToStream cuts the prefix off by its length alone, so the address must
 * already have passed IsFileAddress.
 */
#include "net/unreached/FileAddress.h"

#include "net/PercentDecode.h"
#include "platform/AsciiCase.h"
#include "platform/FilePath.h"

#include <fstream>
#include <memory>

namespace kalvor {

namespace {

constexpr std::u16string_view kFilePrefix = u"file:///";
constexpr size_t kBlockSize = 1024 * 1024;

} // namespace

bool IsFileAddress(std::u16string_view AURL) {
  if (AURL.size() < kFilePrefix.size())
    return false;
  for (size_t i = 0; i < kFilePrefix.size(); ++i)
    if (AsciiLower(AURL[i]) != kFilePrefix[i])
      return false;
  return true;
}

bool CopyFileAddressToStream(std::u16string_view AURL, std::ostream& AStream,
                             std::u16string& AError) {
  const std::filesystem::path name =
      FileNameFromAddressPath(PercentDecode(AURL.substr(kFilePrefix.size())));
  const std::u16string shownName = u"\"" + name.u16string() + u"\"";
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    AError = u"Cannot open file " + shownName + u".";
    return false;
  }
  const auto block = std::make_unique<char[]>(kBlockSize);
  while (file) {
    file.read(block.get(), kBlockSize);
    const std::streamsize count = file.gcount();
    // The last read usually comes up short and sets the fail state with bytes still in the block,
    // so the count decides what is written: 1.5 MiB arrive as one full block and one half.
    if (count > 0 && !AStream.write(block.get(), count)) {
      AError = u"The data of file " + shownName + u" could not be written to the stream.";
      return false;
    }
  }
  // A normal end sets eof; a loop that stopped without it met a read failure.
  if (file.bad() || !file.eof()) {
    AError = u"Cannot read file " + shownName + u".";
    return false;
  }
  return true;
}

} // namespace kalvor
