# Header-only and source libraries from Debian's packages. The cross compiler must not see
# /usr/include as a whole (glibc headers would win), so it gets a folder of links to just these.
set(_kalvor_hdr ${CMAKE_BINARY_DIR}/third-party-include)
file(MAKE_DIRECTORY ${_kalvor_hdr})
if(NOT EXISTS ${_kalvor_hdr}/rapidjson)
  file(CREATE_LINK /usr/include/rapidjson ${_kalvor_hdr}/rapidjson SYMBOLIC)
endif()
add_library(kalvor_rapidjson INTERFACE)
add_library(kalvor::rapidjson ALIAS kalvor_rapidjson)
target_include_directories(kalvor_rapidjson SYSTEM INTERFACE ${_kalvor_hdr})
