# The compile and link options every target of the project is built with,
# carried by one INTERFACE target: quillon_build_flags.
#
# - warnings (-Wall -Wextra; CMAKE_COMPILE_WARNING_AS_ERROR makes them errors);
# - -ffp-contract=off: every floating-point step is rounded where the source
#   says so, no fused multiply-add;
# - on 32-bit x86, SSE2 arithmetic: no x87 excess precision;
# - the sanitizers chosen by QUILLON_SANITIZER.
#
# quillon_link_build_flags() links it into every target the build compiles,
# so a target added later cannot miss it.

set(QUILLON_SANITIZER "" CACHE STRING
    "Sanitizers for every target: address (ASan + UBSan), thread (TSan), fuzzer (libFuzzer instrumentation + ASan + UBSan), fuzzer-thread (libFuzzer instrumentation + TSan), coverage (libFuzzer instrumentation + source coverage), or empty for none")
set_property(CACHE QUILLON_SANITIZER PROPERTY STRINGS "" address thread fuzzer fuzzer-thread coverage)

add_library(quillon_build_flags INTERFACE)
target_compile_options(quillon_build_flags INTERFACE -Wall -Wextra -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  target_compile_options(quillon_build_flags INTERFACE -msse2 -mfpmath=sse)
endif()

set(quillon_sanitizer_options "")
if(QUILLON_SANITIZER STREQUAL "address")
  set(quillon_sanitizer_options
      -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
elseif(QUILLON_SANITIZER STREQUAL "thread")
  set(quillon_sanitizer_options -fsanitize=thread)
elseif(QUILLON_SANITIZER STREQUAL "fuzzer")
  # The fuzz target itself links -fsanitize=fuzzer (fuzz/).
  set(quillon_sanitizer_options
      -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=all)
elseif(QUILLON_SANITIZER STREQUAL "fuzzer-thread")
  # Only the fuzz targets' own sources get libFuzzer's coverage counters
  # (fuzz/): the counters of a function that runs on two threads at once
  # are racy by design and would drown ThreadSanitizer's reports.
  set(quillon_sanitizer_options -fsanitize=thread)
elseif(QUILLON_SANITIZER STREQUAL "coverage")
  # For replaying a corpus and measuring what it reaches (scripts/fuzz-coverage).
  set(quillon_sanitizer_options
      -fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping)
elseif(NOT QUILLON_SANITIZER STREQUAL "")
  message(FATAL_ERROR
    "QUILLON_SANITIZER: '${QUILLON_SANITIZER}' is none of address, thread, fuzzer, fuzzer-thread, coverage")
endif()
if(quillon_sanitizer_options)
  list(APPEND quillon_sanitizer_options -fno-omit-frame-pointer)
  target_compile_options(quillon_build_flags INTERFACE ${quillon_sanitizer_options})
  target_link_options(quillon_build_flags INTERFACE ${quillon_sanitizer_options})
endif()

# Links quillon_build_flags into every target that compiles code, the
# project's and GoogleTest's when a cross build compiles it from source.
# Called once, after every folder has been added.
function(quillon_link_build_flags)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        target_link_libraries(${target} PRIVATE quillon_build_flags)
      endif()
    endforeach()
  endwhile()
endfunction()
