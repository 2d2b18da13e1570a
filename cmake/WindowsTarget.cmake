# What every Windows program of this build shares: the oldest Windows it runs on, and bytes that
# depend only on the sources, not on when or in which folder they were built.

# Windows Vista (6.0): the static runtime and libcurl import SRW locks, GetTickCount64 and
# BCryptGenRandom. The headers then hide anything newer, and the PE header states it
# (tests/plugin/check_library_tables.py checks the imports against it; README names it).
set(KALVOR_WINDOWS_MINIMUM 0x0600)
add_compile_definitions(_WIN32_WINNT=${KALVOR_WINDOWS_MINIMUM} WINVER=${KALVOR_WINDOWS_MINIMUM})
add_link_options(-Wl,--major-os-version,6 -Wl,--minor-os-version,0
  -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0)

# No link time in the PE header, and no build folders in __FILE__ or debug information.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/)
if(DEFINED ENV{KALVOR_DEPS_DIR} AND NOT "$ENV{KALVOR_DEPS_DIR}" STREQUAL "")
  add_compile_options(-ffile-prefix-map=$ENV{KALVOR_DEPS_DIR}/=deps/)
else()
  add_compile_options(-ffile-prefix-map=$ENV{HOME}/.cache/kalvor/=deps/)
endif()
