#!/usr/bin/env bash
# scripts/check-layers on small trees: a tree whose includes run one way
# passes; each kind of breach fails and names the file and line.
# Usage: layers_test.sh CHECK_LAYERS SCRATCH_DIR
set -uo pipefail
check=$1
scratch=$2
passed=0 failed=0

# A tree of three layers whose includes run one way.
make_tree() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"/tools/{forms,workbench,tune} "$scratch/tree"/{src/filter,bench}
  cd "$scratch/tree" || exit 1
  printf '#include <cstdio>\n' >tools/forms/getevent.h
  printf '#include "forms/getevent.h"\n#include "filter/table_shape.h"\n' >tools/workbench/figures.h
  printf '#include "workbench/figures.h"\n#include "quillon.h"\n' >tools/tune/search.cpp
  printf 'add_library(quillon_tune STATIC search.cpp ${CMAKE_CURRENT_BINARY_DIR}/assets.cpp)\n' \
    >tools/tune/CMakeLists.txt
  printf '#include "filter/table_shape.h"\n' >src/filter/filter.cpp
  printf '#include "strokes.h"\n' >bench/cases.cpp
}

# $1: what the case is; $2: the status expected; $3: a text the output must
# hold (empty: any).
expect() {
  local output status
  output=$("$check" "$scratch/tree" 2>&1)
  status=$?
  if [ "$status" = "$2" ] && { [ -z "$3" ] || grep -qF -- "$3" <<<"$output"; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1 (exit $status, expected $2 with \"$3\"):"
    echo "$output"
  fi
}

make_tree
expect "includes that run one way" 0 ""

make_tree
printf '#include "workbench/figures.h"\n' >>tools/forms/getevent.h
expect "a lower layer including a higher one" 1 'tools/forms/getevent.h:2: tools/forms includes "workbench/figures.h" of a higher layer'

make_tree
printf '#include "getevent.h"\n' >>tools/workbench/figures.h
expect "a tool's header without its folder" 1 'tools/workbench/figures.h:3: "getevent.h" without its folder'

make_tree
printf 'add_library(quillon_tune_replay STATIC ${CMAKE_CURRENT_SOURCE_DIR}/../replay/replay.cpp)\n' \
  >>tools/tune/CMakeLists.txt
expect "a CMake file compiling another folder's source" 1 'tools/tune/CMakeLists.txt:2: names a file of another folder'

make_tree
printf 'include(${PROJECT_SOURCE_DIR}/tools/workbench/embed_assets.cmake)\n' >>tools/tune/CMakeLists.txt
expect "a CMake file borrowing another folder's script" 1 'tools/tune/CMakeLists.txt:2: names a file of another folder'

make_tree
printf '#include "tune/search.h"\n' >>src/filter/filter.cpp
expect "the library including a tool" 1 'src/filter/filter.cpp:2: src includes "tune/search.h"'

make_tree
printf '#include "workbench/figures.h"\n' >>bench/cases.cpp
expect "a benchmark including the workbench" 1 'bench/cases.cpp:2: bench includes "workbench/figures.h"'

make_tree
mkdir tools/misc
expect "a folder of no layer" 1 'tools/misc: a folder of no layer'

rm -rf "$scratch/tree"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
