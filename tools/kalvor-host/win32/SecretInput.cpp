/*
 * Reads a secret at the console with echo off, then restores the saved mode; redirected input is
 * read without a prompt.
 */
#include "../SecretInput.h"

#include <windows.h>

#include <cstdio>

namespace kalvor::host {

std::optional<std::string> ReadSecretInput(const char* APrompt, size_t AMaxBytes) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &saved))
    return ReadStandardInput(false, AMaxBytes);
  std::fputs(APrompt, stderr);
  std::fflush(stderr);
  // Only the echo bit is cleared, so line editing and Ctrl-C handling stay as they were.
  SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::optional<std::string> text = ReadStandardInput(true, AMaxBytes);
  SetConsoleMode(input, saved);
  std::fputc('\n', stderr); // the line end the user typed was not echoed
  return text;
}

} // namespace kalvor::host
