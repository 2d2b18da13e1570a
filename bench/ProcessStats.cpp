/*
 * Reads the kernel's own counters for the calling thread and the process. Values that only grow,
 * CPU time and faults, are meant to be read before and after the work and subtracted.
 */
#include "ProcessStats.h"

#include <sys/resource.h>

#include <ctime>
#include <fstream>
#include <string>

namespace kalvor::bench {

namespace {

size_t StatusKilobytes(const char* AField) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The number is given in kB and stoull stops at the unit: "VmRSS: 2048 kB" gives 2097152.
  while (std::getline(status, line))
    if (line.compare(0, std::char_traits<char>::length(AField), AField) == 0)
      return std::stoull(line.substr(line.find(':') + 1)) * 1024;
  return 0;
}

} // namespace

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

size_t ResidentBytes() {
  return StatusKilobytes("VmRSS:");
}
size_t PeakResidentBytes() {
  return StatusKilobytes("VmHWM:");
}

bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The write is buffered, so a refusal by the kernel shows only once close has flushed it.
  clear.close();
  return static_cast<bool>(clear);
}

} // namespace kalvor::bench
