# pugixml, the XML document object model of the glossary records, as target kalvor::pugixml.
# Natively Debian's libpugixml-dev; the mingw build compiles pugixml.cpp from Debian's source
# package, fetched once at configure time into ${KALVOR_DEPS_DIR} (default ~/.cache/kalvor).
if(NOT WIN32)
  find_package(pugixml 1.11 CONFIG REQUIRED GLOBAL)
  add_library(kalvor_pugixml INTERFACE)
  # The static archive keeps libkalvor.so free of a run-time dependency; Debian builds it as PIC.
  target_link_libraries(kalvor_pugixml INTERFACE pugixml::static)
else()
  if(DEFINED ENV{KALVOR_DEPS_DIR} AND NOT "$ENV{KALVOR_DEPS_DIR}" STREQUAL "")
    set(_kalvor_deps_dir $ENV{KALVOR_DEPS_DIR})
  else()
    set(_kalvor_deps_dir $ENV{HOME}/.cache/kalvor)
  endif()
  set(_kalvor_pugixml_dir ${_kalvor_deps_dir}/pugixml)
  set(_kalvor_pugixml_stamp ${_kalvor_deps_dir}/pugixml.fetched)

  # The unpacked tree is the cache. The stamp is written only after a complete fetch, so an
  # interrupted one is fetched again; the lock keeps builds configured at once from racing.
  file(MAKE_DIRECTORY ${_kalvor_deps_dir})
  file(LOCK ${_kalvor_deps_dir}/pugixml.lock GUARD FILE TIMEOUT 600)
  if(NOT EXISTS ${_kalvor_pugixml_stamp})
    message(STATUS "Fetching Debian's pugixml source into ${_kalvor_pugixml_dir}")
    file(REMOVE_RECURSE ${_kalvor_pugixml_dir})
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/fetch-debian-source
              pugixml ${_kalvor_pugixml_dir}
      RESULT_VARIABLE _kalvor_fetch_result)
    if(NOT _kalvor_fetch_result EQUAL 0)
      message(FATAL_ERROR "scripts/fetch-debian-source pugixml failed (${_kalvor_fetch_result})")
    endif()
    file(TOUCH ${_kalvor_pugixml_stamp})
  endif()
  file(LOCK ${_kalvor_deps_dir}/pugixml.lock RELEASE)

  file(GLOB_RECURSE _kalvor_pugixml_cpp ${_kalvor_pugixml_dir}/pugixml.cpp)
  list(FILTER _kalvor_pugixml_cpp INCLUDE REGEX "/src/pugixml\\.cpp$")
  if(NOT _kalvor_pugixml_cpp)
    message(FATAL_ERROR "No src/pugixml.cpp under ${_kalvor_pugixml_dir}")
  endif()
  list(GET _kalvor_pugixml_cpp 0 _kalvor_pugixml_cpp)
  get_filename_component(_kalvor_pugixml_src ${_kalvor_pugixml_cpp} DIRECTORY)

  # Third-party code: built as it comes, without this project's warning flags.
  add_library(kalvor_pugixml STATIC ${_kalvor_pugixml_cpp})
  target_include_directories(kalvor_pugixml SYSTEM PUBLIC ${_kalvor_pugixml_src})
endif()
add_library(kalvor::pugixml ALIAS kalvor_pugixml)
