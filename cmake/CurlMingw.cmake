# libcurl as target kalvor::curl. Natively Debian's libcurl4-openssl-dev; for Windows a static
# Schannel/SSPI libcurl that scripts/build-curl-mingw builds once from Debian's curl source at
# configure time and caches under ${KALVOR_DEPS_DIR} (default ~/.cache/kalvor). The Windows
# target must not pull in any DLL but the system's own.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  find_package(CURL REQUIRED)
  add_library(kalvor::curl ALIAS CURL::libcurl)
else()
  set(KALVOR_CURL_MINGW_PREFIX "" CACHE PATH
      "A static mingw libcurl to use instead of the one scripts/build-curl-mingw builds")
  if(KALVOR_CURL_MINGW_PREFIX)
    set(_kalvor_curl_prefix ${KALVOR_CURL_MINGW_PREFIX})
  else()
    # Runs every configure: it returns at once when the build for the installed Debian version
    # is cached, and builds a new one after that version changes.
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-curl-mingw
      OUTPUT_VARIABLE _kalvor_curl_out
      RESULT_VARIABLE _kalvor_curl_result)
    if(NOT _kalvor_curl_result EQUAL 0)
      message(FATAL_ERROR "scripts/build-curl-mingw failed (${_kalvor_curl_result})")
    endif()
    string(STRIP "${_kalvor_curl_out}" _kalvor_curl_out)
    string(REGEX MATCH "[^\n]+$" _kalvor_curl_prefix "${_kalvor_curl_out}")
  endif()
  if(NOT EXISTS ${_kalvor_curl_prefix}/lib/libcurl.a)
    message(FATAL_ERROR "No lib/libcurl.a under '${_kalvor_curl_prefix}'")
  endif()
  message(STATUS "libcurl for Windows: ${_kalvor_curl_prefix}")
  # A cache cleared after configuring makes the next build configure (and so build curl) again.
  set_property(DIRECTORY APPEND PROPERTY
    CMAKE_CONFIGURE_DEPENDS ${_kalvor_curl_prefix}/lib/libcurl.a)

  # The system libraries libcurl's own CMake export lists (winmm, ws2_32, advapi32, crypt32,
  # bcrypt), and secur32 for SSPI, which 7.88 loads at run time but later versions link.
  add_library(kalvor::curl INTERFACE IMPORTED GLOBAL)
  set_target_properties(kalvor::curl PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_kalvor_curl_prefix}/include
    INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES
      "${_kalvor_curl_prefix}/lib/libcurl.a;ws2_32;crypt32;bcrypt;secur32;advapi32;winmm")
endif()
