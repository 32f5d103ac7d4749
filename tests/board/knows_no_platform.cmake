# Fails when a file of the board includes anything but the C++ standard
# library and the board's own headers: the board must build on any platform
# and never reach a display, a window system or the program around it.
file(GLOB sources ${BOARD_DIR}/*.h ${BOARD_DIR}/*.cpp)
set(offences "")
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    if(line MATCHES "#[ \t]*include[ \t]*<([a-z_]+)>")
      continue()  # a standard header
    elseif(line MATCHES "#[ \t]*include[ \t]*\"board/[a-z_]+\\.h\"")
      continue()
    endif()
    get_filename_component(name ${source} NAME)
    string(APPEND offences "  ${name}: ${line}\n")
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "The board includes what is not its own nor the standard library's:\n${offences}")
endif()
