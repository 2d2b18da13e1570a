// The assertion of the fuzz targets: a broken property stops the run where the fuzzer and the
// replay both see it, with the file, line and the condition that failed.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(ACondition)                                                                     \
  do {                                                                                             \
    if (!(ACondition)) {                                                                           \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #ACondition);          \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)
