# Debian's hardening flags on every Linux target: what dpkg-buildflags gives
# with all hardening features on (_FORTIFY_SOURCE, -fstack-protector-strong,
# -z relro -z now, and on newer releases the stack clash and control flow
# protections), as the release's own compiler and linker take them. The
# build type still decides the optimisation and debugging information, and
# the paths stay as they are. Without dpkg-buildflags, the same core set.
# PIE throughout, as Debian's compiler does by default.
option(JUMBREL_HARDENING "Build with Debian's hardening flags" ON)

if(JUMBREL_HARDENING AND NOT WIN32)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)

  find_program(JUMBREL_DPKG_BUILDFLAGS dpkg-buildflags)
  mark_as_advanced(JUMBREL_DPKG_BUILDFLAGS)
  set(hardening_preprocessor -D_FORTIFY_SOURCE=2)
  set(hardening_compile -fstack-protector-strong)
  set(hardening_link -Wl,-z,relro -Wl,-z,now)
  if(JUMBREL_DPKG_BUILDFLAGS)
    # The flags of the architecture built for, which a cross build's
    # compiler takes (arm64 has no -fcf-protection, amd64 no
    # -mbranch-protection).
    set(target_arch)
    if(JUMBREL_DEB_HOST_ARCH)
      set(target_arch DEB_HOST_ARCH=${JUMBREL_DEB_HOST_ARCH})
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${target_arch}
          "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
          "DEB_${kind}_MAINT_STRIP=-g -O2"
          ${JUMBREL_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed; configure with -DJUMBREL_HARDENING=OFF to build without")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      set(buildflags_${kind} ${flags})
    endforeach()
    set(hardening_preprocessor ${buildflags_CPPFLAGS})
    set(hardening_compile ${buildflags_CXXFLAGS})
    set(hardening_link ${buildflags_LDFLAGS})
  endif()
  # _FORTIFY_SOURCE works only with optimisation: an unoptimised build would
  # be warned that it does nothing.
  foreach(flag ${hardening_preprocessor})
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
      add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:${flag}>)
    else()
      add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
    endif()
  endforeach()
  foreach(flag ${hardening_compile})
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
  endforeach()
  add_link_options(${hardening_link})
endif()
