// The library's version as an ELF note, the shared object's counterpart of the DLL's version
// resource: kalvor-host reads it from the loaded file, so it names the library's version and not
// its own. Native builds only.
#include "KalvorVersion.h"

#include <cstdint>

namespace {

struct TVersionNote {
  uint32_t NameSize;
  uint32_t DescSize;
  uint32_t Type;
  char Name[8];
  char Desc[(sizeof(KALVOR_VERSION_TEXT) + 3) / 4 * 4];
};

[[gnu::section(".note.kalvor.version"), gnu::used,
  gnu::aligned(4)]] const TVersionNote kVersionNote = {sizeof "Kalvor", sizeof KALVOR_VERSION_TEXT,
                                                       1, "Kalvor", KALVOR_VERSION_TEXT};

} // namespace
