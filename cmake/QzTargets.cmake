# qz_library(NAME [DIR folder] [EXCLUDE folder] [DEPS ...]): the libraries of
# one folder of src/ (src/NAME unless DIR says otherwise), built from every
# .cpp below it except those below src/EXCLUDE:
#
#   qz_NAME      the folder's classes: every .cpp but the Lua bindings;
#   qz_NAME_lua  its Lua bindings, every *_lua.cpp (the registration glue beside
#                each class), linking qz_NAME, the binding layer and the binding
#                libraries of the folders it depends on.
#
# So a class never drags Lua into a program that does not script it, and a new
# *_lua.cpp needs no edit here. A program that opens a fully bound Lua state
# links the top folder's binding library (qz_boot_lua); one that only uses the
# classes links qz_NAME. Either library is an empty INTERFACE library while the
# folder has no such files yet.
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
  set(bindings ${sources})
  list(FILTER bindings INCLUDE REGEX "_lua\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_lua\\.cpp$")

  qz_folder_library(qz_${name} "${sources}" ${ARG_DEPS})
  set(binding_deps qz_${name})
  foreach(dep ${ARG_DEPS})
    if(TARGET ${dep}_lua)
      list(APPEND binding_deps ${dep}_lua)
    endif()
  endforeach()
  if(bindings)
    list(APPEND binding_deps qz_luabinding)
  endif()
  qz_folder_library(qz_${name}_lua "${bindings}" ${binding_deps})
endfunction()

# One static library of the given sources, or an INTERFACE library when there
# are none (a folder whose subsystem has not been written yet).
function(qz_folder_library target sources)
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# qz_tests(NAME [DEPS ...]): one GoogleTest program for tests/NAME. A folder's
# tests exercise its Lua bindings too, so each qz_X in DEPS brings qz_X_lua.
#   [DIR folder] [EXCLUDE folder]: tests/DIR instead of tests/NAME, without tests/EXCLUDE.
function(qz_tests name)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  foreach(dep ${ARG_DEPS})
    if(TARGET ${dep}_lua)
      list(APPEND ARG_DEPS ${dep}_lua)
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/${ARG_EXCLUDE}/")
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE qz_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QZ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60
    # Parameterised cases keep GoogleTest's names (from each suite's name
    # generator), not the printed bytes of their parameter.
    NO_PRETTY_VALUES)
endfunction()

# qz_bench(NAME SOURCE [DEPS ...]): one Google Benchmark program.
function(qz_bench name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${source})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# qz_fuzz(NAME SOURCE [DEPS ...]): a libFuzzer target, built with clang; any
# other compiler builds it with a replay main instead (fuzzseeds_NAME) and
# registers the test FuzzSeeds.NAME, which runs it over fuzz/corpus/NAME.
function(qz_fuzz name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(fuzzseeds_${name} ${source} ${PROJECT_SOURCE_DIR}/fuzz/SeedReplay.cpp)
    target_link_libraries(fuzzseeds_${name} PRIVATE ${ARG_DEPS})
    set_target_properties(fuzzseeds_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_test(NAME FuzzSeeds.${name} COMMAND fuzzseeds_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    return()
  endif()
  add_executable(fuzz_${name} ${source})
  # Undefined behaviour stops the run, so that the fuzzer counts it as a crash.
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize=function
                         -fno-sanitize-recover=undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
