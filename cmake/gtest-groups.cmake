# Registers a googletest binary with ctest as one entry per source file of tests (named
# PREFIX.FILE, e.g. unit.keyboard_test), each running that file's tests in one process. Run after
# every link of the binary (cmake -P); writes CTEST_FILE, which ctest includes.
#
#   TEST_EXECUTABLE  the test binary
#   CTEST_FILE       the ctest script to write
#   PREFIX           the first part of every entry's name
#   TIMEOUT          seconds each entry may take
#   ENVIRONMENT      optional: one VAR=value for every entry
#   LONG             optional: the files (without .cpp) whose entries take longest; ctest starts
#                    them first, so that none is left running alone at the end
#
# Every test the binary lists lands in exactly one entry, so none is lost or run twice. A
# value-parameterised test whose parameter gtest can only print as raw bytes ("GetParam() =
# 16-byte object <...>") fails the build: give its parameter type a PrintTo.
cmake_policy(VERSION 3.25)

foreach(var TEST_EXECUTABLE CTEST_FILE PREFIX TIMEOUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "gtest-groups: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gtest-groups: ${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}")
endif()
string(REGEX MATCHALL "[^\n]*-byte object <[^\n]*" unprintable "${listing}")
if(unprintable)
  list(JOIN unprintable "\n" unprintable)
  message(FATAL_ERROR "gtest-groups: these tests' parameters print as raw bytes; give their "
    "types a PrintTo (tests/support/case_name.h):\n${unprintable}")
endif()

set(json_file "${CTEST_FILE}.json")
execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests --gtest_output=json:${json_file}
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gtest-groups: ${TEST_EXECUTABLE} could not list its tests as JSON (${status})")
endif()
file(READ "${json_file}" json)
file(REMOVE "${json_file}")

# Test names by source file. Each suite is cut out of the listing first, so that every lookup
# reads a small document.
set(groups "")
set(total 0)
string(JSON suites GET "${json}" testsuites)
string(JSON suite_count LENGTH "${suites}")
math(EXPR last_suite "${suite_count} - 1")
foreach(i RANGE ${last_suite})
  string(JSON suite GET "${suites}" ${i})
  string(JSON suite_name GET "${suite}" name)
  string(JSON tests GET "${suite}" testsuite)
  string(JSON test_count LENGTH "${tests}")
  if(test_count EQUAL 0)
    continue()
  endif()
  math(EXPR last_test "${test_count} - 1")
  foreach(j RANGE ${last_test})
    string(JSON test GET "${tests}" ${j})
    string(JSON test_name GET "${test}" name)
    string(JSON file GET "${test}" file)
    get_filename_component(group "${file}" NAME_WE)
    string(MAKE_C_IDENTIFIER "${group}" group)
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(names_${group} "")
    endif()
    list(APPEND names_${group} "${suite_name}.${test_name}")
    math(EXPR total "${total} + 1")
  endforeach()
endforeach()
if(total EQUAL 0)
  message(FATAL_ERROR "gtest-groups: ${TEST_EXECUTABLE} lists no tests")
endif()

list(SORT groups)
set(script "# Written by cmake/gtest-groups.cmake from ${TEST_EXECUTABLE}: ${total} tests.\n")
foreach(group ${groups})
  list(LENGTH names_${group} count)
  list(JOIN names_${group} ":" filter)
  string(APPEND script
    "add_test([=[${PREFIX}.${group}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${PREFIX}.${group}]=] PROPERTIES TIMEOUT ${TIMEOUT}"
    " LABELS unit")
  if(DEFINED ENVIRONMENT AND NOT ENVIRONMENT STREQUAL "")
    string(APPEND script " ENVIRONMENT [=[${ENVIRONMENT}]=]")
  endif()
  if(group IN_LIST LONG)
    string(APPEND script " COST 50")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
