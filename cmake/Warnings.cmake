# Warnings are errors in every build, so code that only one toolchain compiles cannot rot.
add_library(kalvor_warnings INTERFACE)
target_compile_options(kalvor_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror
  -Wno-missing-field-initializers)
