# Finds wlr-screencopy-unstable-v1.xml, the capture protocol of the wlroots
# desktops, on this machine; nothing is downloaded here. Debian 12 ships it
# only inside librust-wayland-protocols-dev: that package installed, the
# copy scripts/setup-deps fetches into .deps/, or a file that
# JUMBREL_SCREENCOPY_XML names.
set(JUMBREL_SCREENCOPY_XML "" CACHE FILEPATH "wlr-screencopy-unstable-v1.xml to build the capture from")

function(jumbrel_find_screencopy_protocol out)
  set(name wlr-screencopy-unstable-v1.xml)
  if(JUMBREL_SCREENCOPY_XML)
    if(NOT EXISTS ${JUMBREL_SCREENCOPY_XML})
      message(FATAL_ERROR "JUMBREL_SCREENCOPY_XML names ${JUMBREL_SCREENCOPY_XML}, which does not exist")
    endif()
    set(${out} ${JUMBREL_SCREENCOPY_XML} PARENT_SCOPE)
    return()
  endif()
  file(GLOB installed /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable/${name})
  set(fetched ${PROJECT_SOURCE_DIR}/.deps/wlr-protocols/${name})
  if(installed)
    list(GET installed 0 found)
  elseif(EXISTS ${fetched})
    set(found ${fetched})
  else()
    message(FATAL_ERROR "${name} is missing. Run scripts/setup-deps run (it fetches the file into .deps/), "
      "or install librust-wayland-protocols-dev, or set JUMBREL_SCREENCOPY_XML to a copy of the file.")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
