#include "../Interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace kalvor::host {

namespace {

// The signal handler only writes a byte to this pipe; the watcher thread reads it and cancels.
int gPipe[2] = {-1, -1};
std::atomic<void (*)()> gCancel{nullptr};
std::thread gWatcher;

constexpr char kInterrupt = 'i';
constexpr char kStop = 's';

void OnInterrupt(int) {
  const int saved = errno;
  const char byte = kInterrupt;
  [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
  errno = saved;
}

void Watch() {
  for (char byte = 0; read(gPipe[0], &byte, 1) == 1 && byte != kStop;)
    if (void (*cancel)() = gCancel.load())
      cancel();
}

} // namespace

void InstallInterruptHandler(void (*ACancel)()) {
  if (gWatcher.joinable() || pipe(gPipe) != 0)
    return;
  gCancel = ACancel;
  gWatcher = std::thread(Watch);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; // a read from the terminal ends, so configure stops waiting for input
  sigaction(SIGINT, &action, nullptr);
}

void RemoveInterruptHandler() {
  if (!gWatcher.joinable())
    return;
  std::signal(SIGINT, SIG_DFL);
  const char byte = kStop;
  [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
  gWatcher.join();
  gCancel = nullptr;
  close(gPipe[0]);
  close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

} // namespace kalvor::host
