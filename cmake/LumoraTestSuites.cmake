# Registers a GoogleTest executable with CTest as one test per test suite
# (fixture), each running `--gtest_filter=<suite>.*` in one process.
#
# A process per single test paid the program's start (shared libraries, the
# application object, fonts) over a thousand times per run, several times the
# work of the tests themselves; a suite shares one start. The suites of an
# executable are listed when CTest runs (as gtest_discover_tests' PRE_TEST mode
# does), so a new test needs no reconfigure.
#
#   lumora_add_test_suites(<target> [KIND <kind>] [ALSO <area>=<label>...] [LABELS <label>...] [RUN_SERIAL])
#
# Without KIND every suite gets LABELS. With KIND (an executable holding the
# areas tests/<kind>/<area>/) each suite is labelled with the areas of its
# tests, as the executable's --lumora_suite_areas prints them, each area's ALSO
# labels, and LABELS.
#
# A suite is reported skipped only when none of its tests passed and some were
# skipped (e.g. every PostgreSQL case without a server); a failing test fails
# its suite, and the output names it. Suite names are CTest's test names; a
# name already taken by another executable gets "<target>:" in front.

set(LUMORA_TEST_SUITES_SCRIPT_DIR ${CMAKE_BINARY_DIR}/test_suites)

function(lumora_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "KIND" "LABELS;ALSO")
  set(serial FALSE)
  if(arg_RUN_SERIAL)
    set(serial TRUE)
  endif()
  set(TARGET ${target})
  set(LABELS "${arg_LABELS}")
  set(ALSO "${arg_ALSO}")
  if(arg_KIND)
    set(LIST_FLAG "--lumora_suite_areas")
  else()
    set(LIST_FLAG "--gtest_list_tests")
  endif()
  set(SERIAL ${serial})
  string(CONFIGURE [==[
set(_exe [=[$<TARGET_FILE:@TARGET@>]=])
set(_dir [=[$<TARGET_FILE_DIR:@TARGET@>]=])
if(NOT EXISTS "${_exe}")
  add_test(@TARGET@_NOT_BUILT "${_exe}")
  return()
endif()
execute_process(COMMAND "${_exe}" @LIST_FLAG@
  WORKING_DIRECTORY "${_dir}" OUTPUT_VARIABLE _out RESULT_VARIABLE _rc TIMEOUT 60)
if(NOT _rc EQUAL 0)
  # The listing failed: a test that lists again shows why.
  add_test(@TARGET@_LIST_FAILED "${_exe}" @LIST_FLAG@)
  return()
endif()
set(_also "@ALSO@")
if("@LIST_FLAG@" STREQUAL "--gtest_list_tests")
  # Suite lines start in the first column ("Suite." or "Prefix/Suite."); the
  # tests below them are indented.
  string(REGEX MATCHALL "(^|\n)[A-Za-z0-9_/]+\\." _lines "${_out}")
  list(TRANSFORM _lines REPLACE "^\n?(.*)\\.$" "\\1")
else()
  # One line per suite: its name, then its areas.
  string(REPLACE "\n" ";" _lines "${_out}")
endif()
foreach(_line IN LISTS _lines)
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "")
    continue()
  endif()
  string(REPLACE " " ";" _words "${_line}")
  list(POP_FRONT _words _suite)
  set(_labels ${_words})
  foreach(_area IN LISTS _words)
    foreach(_pair IN LISTS _also)
      if(_pair MATCHES "^${_area}=(.*)$")
        list(APPEND _labels "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  list(APPEND _labels @LABELS@)
  list(REMOVE_DUPLICATES _labels)
  set(_name "${_suite}")
  list(FIND LUMORA_REGISTERED_SUITES "${_name}" _taken)
  if(NOT _taken EQUAL -1)
    set(_name "@TARGET@:${_suite}")
  endif()
  list(APPEND LUMORA_REGISTERED_SUITES "${_name}")
  add_test("${_name}" "${_exe}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_name}" PROPERTIES
    LABELS "${_labels}"
    WORKING_DIRECTORY "${_dir}"
    RUN_SERIAL @SERIAL@
    SKIP_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\]")
endforeach()
]==] content @ONLY)
  set(script ${LUMORA_TEST_SUITES_SCRIPT_DIR}/${target}.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "${content}")
  # Every executable's suites go into the tests folder's list, so a suite name
  # used by two executables is seen as taken.
  set_property(DIRECTORY ${LUMORA_TESTS_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
