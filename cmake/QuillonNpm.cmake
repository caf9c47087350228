# quillon_npm_ci(PACKAGE_DIR dir BINARY_DIR dir STAMP var COMMENT text
#                [BYPRODUCTS file...])
#
# Installs the npm packages of PACKAGE_DIR's package.json and
# package-lock.json into BINARY_DIR/node_modules with `npm ci` at build time,
# from the npm registry and exactly the locked versions, without running
# their install scripts. Sets var to the stamp file the step writes; depend
# on it to use the packages.
function(quillon_npm_ci)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PACKAGE_DIR;BINARY_DIR;STAMP;COMMENT" "BYPRODUCTS")
  find_program(NPM npm REQUIRED)
  file(MAKE_DIRECTORY ${arg_BINARY_DIR})
  set(stamp ${arg_BINARY_DIR}/npm-ci.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${arg_BYPRODUCTS}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${arg_PACKAGE_DIR}/package.json
            ${arg_PACKAGE_DIR}/package-lock.json ${arg_BINARY_DIR}
    COMMAND ${NPM} ci --no-audit --no-fund --ignore-scripts --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${arg_BINARY_DIR}
    DEPENDS ${arg_PACKAGE_DIR}/package.json ${arg_PACKAGE_DIR}/package-lock.json
    COMMENT "${arg_COMMENT}"
    VERBATIM)
  set(${arg_STAMP} ${stamp} PARENT_SCOPE)
endfunction()
