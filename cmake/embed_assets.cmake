# Writes a C++ source that holds the report page's scripts and styles as
# string constants, so that the tool writes pages that need no other file.
#   cmake -DOUTPUT=file.cpp -DHEADER=folder/assets.h -DASSETS="name=path;name=path"
#         -P embed_assets.cmake
# HEADER is the header that declares the constants.
set(delimiter "qwb_asset")
set(source "// Generated at build time from the report's scripts and styles; do not edit.\n")
string(APPEND source "#include \"${HEADER}\"\n\nnamespace workbench {\nnamespace assets {\n\n")
foreach(pair IN LISTS ASSETS)
  string(FIND "${pair}" "=" split)
  string(SUBSTRING "${pair}" 0 ${split} name)
  math(EXPR rest "${split} + 1")
  string(SUBSTRING "${pair}" ${rest} -1 path)
  file(READ "${path}" text)
  foreach(forbidden ")${delimiter}\"" "</script" "</style")
    string(FIND "${text}" "${forbidden}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${path} holds \"${forbidden}\", which cannot be embedded")
    endif()
  endforeach()
  string(APPEND source "extern const char ${name}[] = R\"${delimiter}(${text})${delimiter}\";\n\n")
endforeach()
string(APPEND source "}  // namespace assets\n}  // namespace workbench\n")
# Rewritten only when it changes, so that an unchanged page does not rebuild.
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
