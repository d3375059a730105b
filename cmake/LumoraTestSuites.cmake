# Registers a GoogleTest executable with CTest as one test per test suite
# (fixture), each running `--gtest_filter=<suite>.*` in one process.
#
# A process per single test paid the program's start (shared libraries, the
# application object, fonts) over a thousand times per run, several times the
# work of the tests themselves; a suite shares one start. The suites of an
# executable are listed when CTest runs (as gtest_discover_tests' PRE_TEST mode
# does), so a new test needs no reconfigure.
#
#   lumora_add_test_suites(<target> LABELS <label>... [RUN_SERIAL])
#
# A suite is reported skipped only when none of its tests passed and some were
# skipped (e.g. every PostgreSQL case without a server); a failing test fails
# its suite, and the output names it. Suite names are CTest's test names; a
# name already taken by another executable gets "<target>:" in front.

set(LUMORA_TEST_SUITES_SCRIPT_DIR ${CMAKE_BINARY_DIR}/test_suites)

function(lumora_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "" "LABELS")
  set(serial FALSE)
  if(arg_RUN_SERIAL)
    set(serial TRUE)
  endif()
  set(TARGET ${target})
  set(LABELS "${arg_LABELS}")
  set(SERIAL ${serial})
  string(CONFIGURE [==[
set(_exe [=[$<TARGET_FILE:@TARGET@>]=])
set(_dir [=[$<TARGET_FILE_DIR:@TARGET@>]=])
if(NOT EXISTS "${_exe}")
  add_test(@TARGET@_NOT_BUILT "${_exe}")
  return()
endif()
execute_process(COMMAND "${_exe}" --gtest_list_tests
  WORKING_DIRECTORY "${_dir}" OUTPUT_VARIABLE _out RESULT_VARIABLE _rc TIMEOUT 60)
if(NOT _rc EQUAL 0)
  # The listing failed: a test that lists again shows why.
  add_test(@TARGET@_LIST_FAILED "${_exe}" --gtest_list_tests)
  return()
endif()
# Suite lines start in the first column ("Suite." or "Prefix/Suite."); the
# tests below them are indented.
string(REGEX MATCHALL "(^|\n)[A-Za-z0-9_/]+\\." _suites "${_out}")
foreach(_line IN LISTS _suites)
  string(REGEX REPLACE "^\n?(.*)\\.$" "\\1" _suite "${_line}")
  set(_name "${_suite}")
  list(FIND LUMORA_REGISTERED_SUITES "${_name}" _taken)
  if(NOT _taken EQUAL -1)
    set(_name "@TARGET@:${_suite}")
  endif()
  list(APPEND LUMORA_REGISTERED_SUITES "${_name}")
  add_test("${_name}" "${_exe}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_name}" PROPERTIES
    LABELS "@LABELS@"
    WORKING_DIRECTORY "${_dir}"
    RUN_SERIAL @SERIAL@
    SKIP_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
endforeach()
]==] content @ONLY)
  set(script ${LUMORA_TEST_SUITES_SCRIPT_DIR}/${target}.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "${content}")
  # Every executable's suites go into the tests folder's list, so a suite name
  # used by two executables is seen as taken.
  set_property(DIRECTORY ${LUMORA_TESTS_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
