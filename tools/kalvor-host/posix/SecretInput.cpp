/*
 * Prompts for a secret with terminal echo off, then restores the saved settings; input that is no
 * terminal is read without a prompt.
 */
#include "../SecretInput.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace kalvor::host {

std::optional<std::string> ReadSecretInput(const char* APrompt, size_t AMaxBytes) {
  termios saved{};
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0)
    return ReadStandardInput(false, AMaxBytes);
  std::fputs(APrompt, stderr);
  std::fflush(stderr);
  termios silent = saved;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // TCSAFLUSH also discards unread input, so keys typed before the prompt don't join the secret.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  std::optional<std::string> text = ReadStandardInput(true, AMaxBytes);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::fputc('\n', stderr); // the line end the user typed was not echoed
  return text;
}

} // namespace kalvor::host
