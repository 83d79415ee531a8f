# qz_library(NAME [DIR folder] [EXCLUDE folder] [EXCLUDE_REGEX regex] [DEPS ...]):
# the static library of one folder of src/ (src/NAME unless DIR says otherwise),
# built from every .cpp below it except those below src/EXCLUDE and those whose
# path matches EXCLUDE_REGEX.
function(qz_library name)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE;EXCLUDE_REGEX" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/*.cpp)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${ARG_EXCLUDE}/")
  endif()
  if(ARG_EXCLUDE_REGEX)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
  endif()
  if(NOT sources)
    # A folder whose subsystem has not been written yet.
    add_library(qz_${name} INTERFACE)
    target_include_directories(qz_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qz_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(qz_${name} STATIC ${sources})
  target_include_directories(qz_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qz_${name} PUBLIC ${ARG_DEPS})
endfunction()

# qz_tests(NAME [DEPS ...]): one GoogleTest program for tests/NAME.
function(qz_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE qz_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QZ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# qz_bench(NAME SOURCE [DEPS ...]): one Google Benchmark program.
function(qz_bench name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${source})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# qz_fuzz(NAME SOURCE [DEPS ...]): a libFuzzer target, built only with clang.
function(qz_fuzz name source)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${source})
  # Undefined behaviour stops the run, so that the fuzzer counts it as a crash.
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize=function
                         -fno-sanitize-recover=undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
