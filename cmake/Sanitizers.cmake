# ASan/UBSan or TSan for the native build; every target links kalvor_sanitizers.
add_library(kalvor_sanitizers INTERFACE)
if(KALVOR_SANITIZE)
  list(JOIN KALVOR_SANITIZE "," _kalvor_san)
  target_compile_options(kalvor_sanitizers INTERFACE -fsanitize=${_kalvor_san} -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(kalvor_sanitizers INTERFACE -fsanitize=${_kalvor_san})
endif()
