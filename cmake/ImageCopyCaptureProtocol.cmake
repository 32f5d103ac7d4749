# Finds the standard capture protocol, ext-image-copy-capture-v1 with the
# output sources of ext-image-capture-source-v1, in the wayland-protocols of
# this machine (1.37 and later have them). The sources' protocol names
# foreign toplevels too, so ext-foreign-toplevel-list-v1 is built along for
# its interface. Sets `out` to the three XML files, or to nothing where one
# is missing; the Wayland capture is then built without the protocol.
function(jumbrel_find_image_copy_protocols out protocols_dir)
  set(xmls
    ${protocols_dir}/staging/ext-image-copy-capture/ext-image-copy-capture-v1.xml
    ${protocols_dir}/staging/ext-image-capture-source/ext-image-capture-source-v1.xml
    ${protocols_dir}/staging/ext-foreign-toplevel-list/ext-foreign-toplevel-list-v1.xml)
  foreach(xml IN LISTS xmls)
    if(NOT EXISTS ${xml})
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} ${xmls} PARENT_SCOPE)
endfunction()
