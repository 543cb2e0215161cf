# Debian's hardening flags (dpkg-buildflags with hardening=+all: stack
# protector, fortified functions, format checks, read-only relocations bound
# at start-up) for the package build. Off by default so the development and
# sanitizer builds keep their own flags; scripts/check-package.sh turns it on.
# Included before the programs' folders, whose targets take the flags.
option(QUORVEX_DEBIAN_BUILDFLAGS "Compile and link with dpkg-buildflags' hardening flags, as the Debian package is built" OFF)
if(QUORVEX_DEBIAN_BUILDFLAGS)
  find_program(QUORVEX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # From the source folder, so -ffile-prefix-map maps its paths.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${QUORVEX_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    set(_deb_${kind} "${_flags}")
  endforeach()
  # CMake has no preprocessor flags of its own: CPPFLAGS go with the compiler's.
  string(APPEND CMAKE_CXX_FLAGS " ${_deb_CPPFLAGS} ${_deb_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${_deb_LDFLAGS}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${_deb_LDFLAGS}")
  message(STATUS "Debian build flags: ${_deb_CPPFLAGS} ${_deb_CXXFLAGS} | ${_deb_LDFLAGS}")
endif()
