#include "../Launch.h"

#include "../Utf16.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kalvor {

void LaunchDetached(std::u16string_view AFile, std::u16string_view AParameters) {
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  const std::string file = Utf16ToUtf8(AFile);
  const std::string parameters = Utf16ToUtf8(AParameters);
  char* argv[] = {const_cast<char*>(file.c_str()),
                  parameters.empty() ? nullptr : const_cast<char*>(parameters.c_str()), nullptr};
  const pid_t child = fork();
  if (child < 0)
    return;
  if (child == 0) {
    // The intermediate child exits at once, so the program is re-parented and never a zombie.
    setsid();
    if (fork() == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      execvp(argv[0], argv);
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

} // namespace kalvor
