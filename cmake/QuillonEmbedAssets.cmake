# quillon_embed_assets(OUTPUT file.cpp HEADER folder/assets.h COMMENT text
#                      ASSETS name=path... [DEPENDS file...])
#
# Generates OUTPUT at build time: a C++ source that holds each file of
# ASSETS as a string constant `workbench::assets::name`, declared by HEADER,
# so that a tool writes pages that need no other file. It is regenerated
# when an asset, a DEPENDS file or the generating script changes.
set(quillon_embed_assets_script ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake)

function(quillon_embed_assets)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;HEADER;COMMENT" "ASSETS;DEPENDS")
  set(files "")
  foreach(pair IN LISTS arg_ASSETS)
    string(REGEX REPLACE "^[^=]*=" "" path "${pair}")
    list(APPEND files ${path})
  endforeach()
  add_custom_command(
    OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${arg_OUTPUT} -DHEADER=${arg_HEADER}
            "-DASSETS=${arg_ASSETS}" -P ${quillon_embed_assets_script}
    DEPENDS ${files} ${arg_DEPENDS} ${quillon_embed_assets_script}
    COMMENT "${arg_COMMENT}"
    VERBATIM)
endfunction()
