/*
 * Wraps the dlopen family and reads a version text from the ELF notes of a loaded library. For the
 * version, the load address from the link map goes into a TNoteSearch, dl_iterate_phdr offers each
 * loaded object to SearchObject, and the object at that address has its PT_NOTE segments walked
 * until a version is found.
 */
#include "../DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace kalvor {

namespace {

// The note plugin/VersionNote.cpp puts into the library.
constexpr char kVersionNoteName[] = "Kalvor";
constexpr uint32_t kVersionNoteType = 1;

struct TNoteSearch {
  ElfW(Addr) Base;
  std::string Version;
};

// Rounds up to a multiple of AAlign: with 4, a size of 7 becomes 8 and 8 stays 8.
size_t AlignUp(size_t AValue, size_t AAlign) {
  return (AValue + AAlign - 1) / AAlign * AAlign;
}

// Walks the notes of one PT_NOTE segment as the loader mapped it.
void ReadVersionNote(const unsigned char* ANotes, size_t ASize, size_t AAlign,
                     std::string& AVersion) {
  size_t at = 0;
  while (at + sizeof(ElfW(Nhdr)) <= ASize) {
    ElfW(Nhdr) header;
    // Copied out, so the header need not be aligned at this position.
    std::memcpy(&header, ANotes + at, sizeof header);
    const size_t name = at + sizeof header;
    const size_t desc = name + AlignUp(header.n_namesz, AAlign);
    const size_t next = desc + AlignUp(header.n_descsz, AAlign);
    // Checked before the name or text is read: a note that runs past the segment ends the walk, as
    // does one whose sizes wrap round and would not move it forward.
    if (next > ASize || next <= at)
      return;
    // n_namesz counts the closing NUL, as sizeof does: 7 for this name, padded to 8 when the
    // alignment is 4.
    if (header.n_type == kVersionNoteType && header.n_namesz == sizeof kVersionNoteName &&
        std::memcmp(ANotes + name, kVersionNoteName, sizeof kVersionNoteName) == 0) {
      const char* text = reinterpret_cast<const char*>(ANotes + desc);
      // The text ends at its NUL or at the note's stated size, whichever comes first.
      AVersion.assign(text, strnlen(text, header.n_descsz));
      return;
    }
    at = next;
  }
}

int SearchObject(dl_phdr_info* AInfo, size_t, void* AData) {
  auto& search = *static_cast<TNoteSearch*>(AData);
  // Returning 0 lets dl_iterate_phdr go on to the next object; the 1 at the end stops it once the
  // right one has been searched.
  if (AInfo->dlpi_addr != search.Base)
    return 0;
  for (ElfW(Half) i = 0; i < AInfo->dlpi_phnum && search.Version.empty(); ++i) {
    const ElfW(Phdr)& segment = AInfo->dlpi_phdr[i];
    if (segment.p_type == PT_NOTE)
      ReadVersionNote(reinterpret_cast<const unsigned char*>(AInfo->dlpi_addr + segment.p_vaddr),
                      segment.p_memsz, segment.p_align == 8 ? 8 : 4, search.Version);
  }
  return 1;
}

} // namespace

void* OpenDynamicLibrary(const std::string& APath, bool AKeepMapped, std::string& AError) {
  // Kept mapped after the host closes it: the sanitizers' runtime keeps pointers into a loaded
  // library and would report them as leaks once it is unmapped.
  void* handle = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL | (AKeepMapped ? RTLD_NODELETE : 0));
  if (!handle) {
    const char* message = dlerror();
    AError = message ? message : "dlopen failed";
  }
  return handle;
}

void* DynamicLibrarySymbol(void* AHandle, const char* AName) {
  return dlsym(AHandle, AName);
}

void CloseDynamicLibrary(void* AHandle) {
  dlclose(AHandle);
}

std::string DynamicLibraryFile(void* AHandle) {
  link_map* map = nullptr;
  if (dlinfo(AHandle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
    return {};
  return map->l_name;
}

std::string DynamicLibraryVersion(void* AHandle) {
  link_map* map = nullptr;
  if (dlinfo(AHandle, RTLD_DI_LINKMAP, &map) != 0 || !map)
    return {};
  TNoteSearch search{map->l_addr, {}};
  dl_iterate_phdr(SearchObject, &search);
  return search.Version;
}

} // namespace kalvor
