include_guard(GLOBAL)
# A libFuzzer target (clang only) and the ctest that runs it for a bounded
# time. New inputs go to a work folder in the build tree and crash files to
# the build folder; the seed corpus in the source tree is only read.
#
#   talvo_add_fuzz_target(<name> SOURCES <file>... CORPUS <dir>
#                         [DICT <file>] [INCLUDES <dir>...] [LIBRARIES <lib>...] [ARGS <flag>...])
set(TALVO_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz target runs under ctest")

function(talvo_add_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "CORPUS;DICT" "SOURCES;INCLUDES;LIBRARIES;ARGS")
  set(_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_executable(${name} ${FUZZ_SOURCES})
  target_include_directories(${name} PRIVATE ${FUZZ_INCLUDES})
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES})
  target_compile_options(${name} PRIVATE ${_flags})
  target_link_options(${name} PRIVATE ${_flags})

  set(_work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus-work)
  file(MAKE_DIRECTORY ${_work})
  set(_dict)
  if(FUZZ_DICT)
    set(_dict -dict=${FUZZ_DICT})
  endif()
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${TALVO_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                   ${_dict} ${FUZZ_ARGS} -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/
                   ${_work} ${FUZZ_CORPUS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()
