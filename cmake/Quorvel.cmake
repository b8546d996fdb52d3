# One static library per source folder, its sources found by glob so that
# several people can add files to a folder without touching its build file.
#
#   quorvel_library(<target> [EXCLUDE <files...>] DEPS <targets and libraries...>)
#
# The library is named after its folder (qv_core, qv_config, ...) and exports
# src/ as its include root, so code includes "core/StrUtils.h". EXCLUDE
# names files of the folder that are built elsewhere (a loadable module).
function(quorvel_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  # Not recursive: a sub-folder is another library or a build-time tool.
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(sources)
    file(GLOB all CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(file ${ARG_EXCLUDE})
      list(REMOVE_ITEM all ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
    add_library(${target} STATIC ${all})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # Headers only, or a folder whose first file has not landed yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Every tests/<folder>/test_*.cpp becomes one CTest test in a process of its
# own, named <prefix>_test_<file>.
#
#   quorvel_tests(<prefix> [ONE_PROGRAM_FOR <header>] DEPS <targets...>)
#
# Each file is its own test program, except with ONE_PROGRAM_FOR: the files
# that include <header> link into one program, <prefix>_tests, and their CTest
# tests run it with --source=<file> (tests/support/SourceSelectMain.cpp). The
# window's tests share a fixture that builds the whole window; linked once,
# not once per file, they take a tenth of the disk and link time.
function(quorvel_tests prefix)
  cmake_parse_arguments(ARG "" "ONE_PROGRAM_FOR" "DEPS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  set(environment
      "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=halt_on_error=1:detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  set(shared_sources "")
  if(ARG_ONE_PROGRAM_FOR)
    foreach(src ${test_sources})
      file(STRINGS ${src} includes REGEX "^#include \"${ARG_ONE_PROGRAM_FOR}\"")
      if(includes)
        list(APPEND shared_sources ${src})
      endif()
    endforeach()
  endif()
  if(shared_sources)
    set(program ${prefix}_tests)
    add_executable(${program} ${shared_sources} ${PROJECT_SOURCE_DIR}/tests/support/SourceSelectMain.cpp)
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${program} PRIVATE ${ARG_DEPS} qv_testsupport GTest::gmock GTest::gtest)
  endif()
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    set(test ${prefix}_${name})
    if(src IN_LIST shared_sources)
      add_test(NAME ${test} COMMAND ${program} --source=${name}.cpp)
    else()
      add_executable(${test} ${src})
      target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
      target_link_libraries(${test} PRIVATE ${ARG_DEPS} qv_testsupport GTest::gmock GTest::gtest_main)
      add_test(NAME ${test} COMMAND ${test})
    endif()
    set_tests_properties(${test} PROPERTIES TIMEOUT 300 ENVIRONMENT "${environment}")
  endforeach()
endfunction()
