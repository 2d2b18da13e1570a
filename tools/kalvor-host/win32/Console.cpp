/*
 * Moves text and bytes between the program and the Windows standard handles or files, and starts
 * the program with UTF-8 arguments. Each transfer first asks whether its handle is a console:
 * consoles exchange UTF-16, which is converted here, while files and pipes carry the bytes
 * unchanged. Readers return nothing and fill AError on failure or when the limit is passed;
 * writers give up silently. Handles are looked up on each call, so no state is kept.
 */
#include "../Console.h"

#include "platform/Utf16.h"
#include "tools/hostlib/win32/SystemMessage.h"

#include <windows.h>

#include <algorithm>

namespace kalvor::host {

namespace {

HANDLE Handle(TStream AStream) {
  return GetStdHandle(AStream == TStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsoleHandle(HANDLE AHandle) {
  DWORD mode = 0;
  // GetConsoleMode fails for files and pipes, so its success is the test; the mode itself is not
  // used.
  return AHandle != INVALID_HANDLE_VALUE && AHandle != nullptr && GetConsoleMode(AHandle, &mode);
}

// The system's text for AError, or its number when the system has none.
std::string ErrorText(DWORD AError) {
  const std::string message = SystemMessage(AError);
  return message.empty() ? "Windows error " + std::to_string(AError) : message;
}

std::string TooLarge(size_t AMaxBytes) {
  // Whole MiB, rounded down: a limit of 16777216 bytes gives "16 MiB".
  return "it holds more than " + std::to_string(AMaxBytes / (1024 * 1024)) + " MiB";
}

std::optional<std::string> ReadAll(HANDLE AHandle, size_t AMaxBytes, std::string& AError) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(AHandle, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        break; // the writer of a pipe has finished
      AError = ErrorText(error);
      return std::nullopt;
    }
    if (got == 0)
      break;
    // Checked before appending, so bytes never grows past the limit. Exactly AMaxBytes is
    // accepted: with 1048576, sixteen full buffers fit and one more byte fails.
    if (bytes.size() + got > AMaxBytes) {
      AError = TooLarge(AMaxBytes);
      return std::nullopt;
    }
    bytes.append(buffer, got);
  }
  return bytes;
}

// A console hands out characters, not bytes of a code page: read as UTF-16 until Ctrl-Z.
std::optional<std::string> ReadConsoleText(HANDLE AHandle, size_t AMaxBytes, std::string& AError) {
  // Units are collected first and converted once at the end, so a surrogate pair split between two
  // reads stays whole.
  std::u16string text;
  wchar_t buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadConsoleW(AHandle, buffer, 4096, &got, nullptr)) {
      AError = ErrorText(GetLastError());
      return std::nullopt;
    }
    if (got == 0)
      break;
    text.append(reinterpret_cast<const char16_t*>(buffer), got);
    // Ctrl-Z counts anywhere in the text, and what follows it is dropped: "ab", Ctrl-Z, CR LF
    // gives "ab".
    const size_t end = text.find(u'\x1A');
    if (end != std::u16string::npos) {
      text.resize(end);
      break;
    }
    if (text.size() > AMaxBytes) {
      AError = TooLarge(AMaxBytes);
      return std::nullopt;
    }
  }
  // The console's line ends are CR LF; a file's text has LF.
  std::u16string lines;
  for (const char16_t unit : text)
    if (unit != u'\r')
      lines.push_back(unit);
  return Utf16ToUtf8(lines);
}

} // namespace

void WriteText(TStream AStream, std::string_view AText) {
  const HANDLE handle = Handle(AStream);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
    return;
  if (IsConsoleHandle(handle)) {
    const std::u16string wide = Utf8ToUtf16(AText);
    for (size_t at = 0; at < wide.size();) {
      DWORD written = 0;
      const DWORD count = static_cast<DWORD>(std::min<size_t>(wide.size() - at, 8192));
      // A call may write less than asked, so the position advances by written. Stopping at zero
      // keeps the loop from spinning forever.
      if (!WriteConsoleW(handle, wide.data() + at, count, &written, nullptr) || written == 0)
        return;
      at += written;
    }
    return;
  }
  for (size_t at = 0; at < AText.size();) {
    DWORD written = 0;
    // The cap keeps the count within a DWORD whatever the text's size; 3 MiB takes at least three
    // writes.
    const DWORD count = static_cast<DWORD>(std::min<size_t>(AText.size() - at, 1 << 20));
    if (!WriteFile(handle, AText.data() + at, count, &written, nullptr) || written == 0)
      return;
    at += written;
  }
}

bool IsConsole(TStream AStream) {
  return IsConsoleHandle(Handle(AStream));
}

std::optional<std::string> ReadFileBytes(const std::string& APath, size_t AMaxBytes,
                                         std::string& AError) {
  const std::u16string path = Utf8ToUtf16(APath);
  // Sharing only reads makes the open fail while another process has the file open for writing.
  const HANDLE file =
      CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    AError = ErrorText(GetLastError());
    return std::nullopt;
  }
  std::optional<std::string> bytes = ReadAll(file, AMaxBytes, AError);
  // ReadAll has already turned any error into text, so closing cannot overwrite the error code it
  // needs.
  CloseHandle(file);
  return bytes;
}

std::optional<std::string> ReadInputBytes(size_t AMaxBytes, std::string& AError) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // A process without standard input gets empty input, not an error.
  if (input == INVALID_HANDLE_VALUE || input == nullptr)
    return std::string();
  if (IsConsoleHandle(input))
    return ReadConsoleText(input, AMaxBytes, AError);
  return ReadAll(input, AMaxBytes, AError);
}

} // namespace kalvor::host

// The wide entry point: the arguments as the system holds them, in any language.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // The program's own name is left out here and passed separately.
  for (int i = 1; i < argc; ++i)
    args.push_back(kalvor::Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
  const std::string program =
      argc > 0 ? kalvor::Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[0])) : std::string();
  return kalvor::host::HostMain(program, std::move(args));
}
