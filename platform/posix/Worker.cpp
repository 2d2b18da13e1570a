#include "../Worker.h"

#include <system_error>
#include <thread>

namespace kalvor {

bool StartDetachedWorker(std::function<void()> AWork) {
  try {
    std::thread([work = std::move(AWork)] {
      try {
        work();
      } catch (...) {
        // A background job has nobody to report to; it must not take the process down.
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

} // namespace kalvor
