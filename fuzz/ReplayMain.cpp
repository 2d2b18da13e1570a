// The main of the fuzz targets in the native builds: runs the target once on each file named on
// the command line (a folder stands for the files in it), so ctest replays the seed corpora and
// every finding kept there on every run, with g++ and its sanitizers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize);

namespace {

bool Replay(const std::filesystem::path& APath) {
  std::ifstream file(APath, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", APath.string().c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  // A copy of exactly the file's size, so ASan sees a read past the end of the input.
  std::vector<uint8_t> input(bytes.begin(), bytes.end());
  static const uint8_t kNone = 0; // libFuzzer never passes a null pointer either
  LLVMFuzzerTestOneInput(input.empty() ? &kNone : input.data(), input.size());
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
    return 2;
  }
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file())
          ok = Replay(entry.path()) && ok;
    } else {
      ok = Replay(path) && ok;
    }
  }
  return ok ? 0 : 1;
}
