# Finds wlr-screencopy-unstable-v1.xml, the capture protocol of the wlroots
# desktops. Debian 12 ships it only inside librust-wayland-protocols-dev, so
# unless that package is installed (or JUMBREL_SCREENCOPY_XML names a copy),
# the package is downloaded with apt-get and just this file is taken out of
# it, into the build tree.
set(JUMBREL_SCREENCOPY_XML "" CACHE FILEPATH "wlr-screencopy-unstable-v1.xml to build the capture from")

function(jumbrel_find_screencopy_protocol out)
  set(name wlr-screencopy-unstable-v1.xml)
  if(JUMBREL_SCREENCOPY_XML AND EXISTS ${JUMBREL_SCREENCOPY_XML})
    set(${out} ${JUMBREL_SCREENCOPY_XML} PARENT_SCOPE)
    return()
  endif()
  file(GLOB installed /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable/${name})
  if(installed)
    list(GET installed 0 found)
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()

  set(kept ${CMAKE_BINARY_DIR}/wlr-protocols/${name})
  if(NOT EXISTS ${kept})
    set(work ${CMAKE_BINARY_DIR}/wlr-protocols/download)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    message(STATUS "Fetching ${name} from Debian's librust-wayland-protocols-dev")
    execute_process(COMMAND apt-get download librust-wayland-protocols-dev
      WORKING_DIRECTORY ${work} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
    file(GLOB debs ${work}/librust-wayland-protocols-dev_*.deb)
    if(NOT status EQUAL 0 OR NOT debs)
      message(FATAL_ERROR "Cannot download librust-wayland-protocols-dev for ${name}: ${error}"
        "Install it (apt-get install librust-wayland-protocols-dev) or set JUMBREL_SCREENCOPY_XML.")
    endif()
    list(GET debs 0 deb)
    execute_process(COMMAND dpkg-deb -x ${deb} ${work}/tree RESULT_VARIABLE status)
    file(GLOB_RECURSE extracted ${work}/tree/${name})
    if(NOT status EQUAL 0 OR NOT extracted)
      message(FATAL_ERROR "${deb} holds no ${name}")
    endif()
    list(GET extracted 0 xml)
    file(COPY_FILE ${xml} ${kept})
    file(REMOVE_RECURSE ${work})
  endif()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
