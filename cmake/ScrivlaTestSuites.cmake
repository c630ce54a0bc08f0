# One CTest entry per GoogleTest suite. Under the sanitizers a test process
# spends about a second starting; one process per suite instead of per test
# keeps the whole run's time in the tests themselves.
#
# scrivla_discover_test_suites(<target> FILTER <gtest filter> [TIMEOUT_PER_TEST <s>]
#                              [PROPERTIES <ctest properties>…])
# lists the suites just before CTest runs (so a rebuilt executable is listed
# again without reconfiguring) and adds one entry per suite, named after it,
# with the same time allowance per test as a single test had.
#
# Run as a script (-P), the same file writes the list of entries.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_filter=${TEST_FILTER}"
                  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE _output
                  ERROR_VARIABLE _errors
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${_result}):\n${_output}\n${_errors}")
  endif()

  string(REPLACE ";" "\\;" _output "${_output}")
  string(REPLACE "\n" ";" _lines "${_output}")
  set(_suites)
  set(_suite)
  foreach(_line IN LISTS _lines)
    # "Suite.  # TypeParam = …" opens a suite; "  Test  # GetParam() = …" is one of its tests.
    string(REGEX REPLACE " +#.*$" "" _line "${_line}")
    if(_line MATCHES "^([^ ].*)\\.$")
      set(_suite "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^  [^ ]" AND _suite)
      if(NOT DEFINED _count_${_suite})
        list(APPEND _suites "${_suite}")
        set(_count_${_suite} 0)
      endif()
      math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
    endif()
  endforeach()

  set(_script "")
  foreach(_suite IN LISTS _suites)
    math(EXPR _timeout "${_count_${_suite}} * ${TEST_TIMEOUT_PER_TEST}")
    string(APPEND _script
      "add_test([==[${_suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " TIMEOUT ${_timeout} ${TEST_PROPERTIES})\n")
  endforeach()
  file(WRITE "${CTEST_FILE}" "${_script}")
  return()
endif()

set(_SCRIVLA_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(scrivla_discover_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "FILTER;TIMEOUT_PER_TEST" "PROPERTIES")
  if(NOT _arg_TIMEOUT_PER_TEST)
    set(_arg_TIMEOUT_PER_TEST 120)
  endif()
  # The properties go into the generated script as written, each argument
  # quoted, so values with spaces or semicolons survive.
  set(_properties "")
  foreach(_item IN LISTS _arg_PROPERTIES)
    string(APPEND _properties " [=[${_item}]=]")
  endforeach()
  string(MAKE_C_IDENTIFIER "${target}_${_arg_FILTER}" _name)
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${_name}")
  set(_tests_file "${_base}_suites.cmake")
  string(CONCAT _include
    "if(EXISTS [==[$<TARGET_FILE:${target}>]==])\n"
    "  if(NOT EXISTS [==[${_tests_file}]==] OR\n"
    "     NOT [==[${_tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR\n"
    "     NOT [==[${_tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    execute_process(COMMAND [==[${CMAKE_COMMAND}]==]\n"
    "      [==[-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>]==]\n"
    "      [==[-DTEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      [==[-DTEST_FILTER=${_arg_FILTER}]==]\n"
    "      [==[-DTEST_TIMEOUT_PER_TEST=${_arg_TIMEOUT_PER_TEST}]==]\n"
    "      [==[-DTEST_PROPERTIES=${_properties}]==]\n"
    "      [==[-DCTEST_FILE=${_tests_file}]==]\n"
    "      -P [==[${_SCRIVLA_TEST_SUITES_SCRIPT}]==]\n"
    "      RESULT_VARIABLE _result)\n"
    "    if(NOT _result EQUAL 0)\n"
    "      add_test([==[${_name}_NOT_LISTED]==] [==[${_name}_NOT_LISTED]==])\n"
    "      return()\n"
    "    endif()\n"
    "  endif()\n"
    "  include([==[${_tests_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  file(GENERATE OUTPUT "${_base}_include.cmake" CONTENT "${_include}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_include.cmake")
endfunction()
