// Process measurements for the benchmark on Linux: CPU time of the calling thread, and the
// resident set with its high-water mark from /proc. Read-only apart from resetting that mark.
#pragma once

#include <cstddef>

namespace kalvor::bench {

// CPU seconds the calling thread has used.
double ThreadCpuSeconds();

// Minor page faults of the calling thread so far.
long ThreadMinorFaults();

// Resident set size and its peak since the last reset, in bytes (0 when /proc is unreadable).
size_t ResidentBytes();
size_t PeakResidentBytes();
// Sets the peak back to the present resident size; false when the kernel refuses.
bool ResetPeakResident();

} // namespace kalvor::bench
