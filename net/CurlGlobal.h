// libcurl's process-wide initialisation, done on first use rather than at load: it may load
// system libraries, which is not allowed while the loader lock is held.
#pragma once

namespace kalvor {

// Initialises libcurl once; safe to call from any thread, any number of times.
void EnsureCurlInitialised();

} // namespace kalvor
