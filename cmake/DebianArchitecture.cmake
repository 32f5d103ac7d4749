# Debian's name for the architecture the build is for (amd64, arm64...), in
# JUMBREL_DEB_HOST_ARCH: derived from the compiler's target, so that a cross
# build gets the target's hardening flags and package architecture, not the
# machine's. Empty where it cannot be told (no dpkg-architecture, Windows).
set(JUMBREL_DEB_HOST_ARCH "")
find_program(JUMBREL_DPKG_ARCHITECTURE dpkg-architecture)
mark_as_advanced(JUMBREL_DPKG_ARCHITECTURE)
if(JUMBREL_DPKG_ARCHITECTURE AND NOT WIN32)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE target OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND target)
    # dpkg-architecture warns on stderr when the target is not the
    # machine's own compiler's; the answer is right all the same.
    execute_process(COMMAND ${JUMBREL_DPKG_ARCHITECTURE} -t ${target} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
      set(JUMBREL_DEB_HOST_ARCH ${arch})
    endif()
  endif()
endif()
