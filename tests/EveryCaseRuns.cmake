# Every case of every test binary is run by some CTest entry, and every
# entry that runs a test binary runs at least one case: a suite left out of
# an entry's filter, or a filter that no longer matches its suite, would
# otherwise pass unseen. Membership is gtest's own: each entry's binary is
# asked --gtest_list_tests with the entry's own arguments and GTEST_
# variables, and the union per binary must be the binary's whole list.
# Entries are read from CTest itself, so every wrapper (with-display,
# with-wayland, without-network, env) is seen as CTest will run it. The
# listing runs without a display, as a binary's main must allow.
#
# cmake -DCTEST=ctest -DBUILD_DIR=dir -DBINARIES=a|b -DSTAMP=file -P EveryCaseRuns.cmake
# BINARIES are the "|"-separated paths of the test binaries; STAMP is
# written when the check passes.

cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS CTEST BUILD_DIR BINARIES STAMP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EveryCaseRuns.cmake needs -D${variable}=...")
  endif()
endforeach()
string(REPLACE "|" ";" binaries "${BINARIES}")
file(REMOVE "${STAMP}")

# Nothing of the builder's environment may choose cases or reach a display.
foreach(variable IN ITEMS DISPLAY WAYLAND_DISPLAY GTEST_FILTER GTEST_ALSO_RUN_DISABLED_TESTS GTEST_OUTPUT)
  unset(ENV{${variable}})
endforeach()

# The cases `binary` lists with `arguments` (and `environment`, NAME=VALUE
# items), as Suite.Case names, into `out`.
function(listed_cases out binary arguments environment)
  foreach(item IN LISTS environment)
    string(REGEX MATCH "^([^=]+)=(.*)$" matched "${item}")
    set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
  endforeach()
  execute_process(COMMAND "${binary}" ${arguments} --gtest_list_tests
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors TIMEOUT 60)
  foreach(item IN LISTS environment)
    string(REGEX MATCH "^([^=]+)=" matched "${item}")
    unset(ENV{${CMAKE_MATCH_1}})
  endforeach()
  if(NOT status EQUAL 0)
    list(JOIN arguments " " shown)
    message(FATAL_ERROR "${binary} ${shown} --gtest_list_tests, without a display, failed (${status}):\n${errors}")
  endif()
  # "Suite.  # TypeParam = ..." heads the cases "  Case  # GetParam() = ..." under it.
  string(REPLACE "\n" ";" lines "${listing}")
  set(cases)
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*\\.)( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ #]+)( +#.*)?$" AND NOT suite STREQUAL "")
      list(APPEND cases "${suite}${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} ${cases} PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${CTEST}" --show-only=json-v1 WORKING_DIRECTORY "${BUILD_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE shown ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest --show-only failed (${status}):\n${errors}")
endif()
string(JSON tests GET "${shown}" tests)
string(JSON count LENGTH "${tests}")

set(problems "")
foreach(binary IN LISTS binaries)
  set(run_${binary})
endforeach()
set(index 0)
while(index LESS count)
  string(JSON test GET "${tests}" ${index})
  math(EXPR index "${index} + 1")
  string(JSON name GET "${test}" name)
  string(JSON command ERROR_VARIABLE no_command GET "${test}" command)
  if(no_command)
    continue()
  endif()
  string(JSON length LENGTH "${command}")

  # A disabled entry runs nothing; GTEST_ variables of the entry's own choose cases.
  set(disabled FALSE)
  set(environment)
  string(JSON properties ERROR_VARIABLE no_properties GET "${test}" properties)
  if(NOT no_properties)
    string(JSON property_count LENGTH "${properties}")
    set(p 0)
    while(p LESS property_count)
      string(JSON property_name GET "${properties}" ${p} name)
      if(property_name STREQUAL "DISABLED")
        string(JSON disabled GET "${properties}" ${p} value)
      elseif(property_name STREQUAL "ENVIRONMENT")
        string(JSON values GET "${properties}" ${p} value)
        string(JSON value_count LENGTH "${values}")
        set(v 0)
        while(v LESS value_count)
          string(JSON value GET "${values}" ${v})
          if(value MATCHES "^GTEST_[A-Z_]+=")
            list(APPEND environment "${value}")
          endif()
          math(EXPR v "${v} + 1")
        endwhile()
      endif()
      math(EXPR p "${p} + 1")
    endwhile()
  endif()
  if(disabled)
    continue()
  endif()

  # The first test binary in the command runs; what comes before it are
  # wrappers (env NAME=VALUE among them), what comes after are its arguments.
  set(binary "")
  set(arguments)
  set(w 0)
  while(w LESS length)
    string(JSON word GET "${command}" ${w})
    math(EXPR w "${w} + 1")
    if(binary STREQUAL "")
      if(word IN_LIST binaries)
        set(binary "${word}")
      elseif(word MATCHES "^GTEST_[A-Z_]+=")
        list(APPEND environment "${word}")
      endif()
    elseif(NOT word MATCHES "^--gtest_output=")  # a listing would be written there
      list(APPEND arguments "${word}")
    endif()
  endwhile()
  if(binary STREQUAL "")
    continue()
  endif()

  listed_cases(cases "${binary}" "${arguments}" "${environment}")
  if(NOT cases)
    get_filename_component(short "${binary}" NAME)
    string(APPEND problems "  ${name} runs no case of ${short}\n")
  endif()
  list(APPEND run_${binary} ${cases})
endwhile()

foreach(binary IN LISTS binaries)
  listed_cases(all "${binary}" "" "")
  set(missing ${all})
  if(run_${binary})
    list(REMOVE_ITEM missing ${run_${binary}})
  endif()
  get_filename_component(short "${binary}" NAME)
  foreach(case IN LISTS missing)
    string(APPEND problems "  ${short}: ${case} is run by no CTest entry\n")
  endforeach()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "The test suite leaves cases out (add them to an entry's --gtest_filter in "
    "tests/CMakeLists.txt, or an entry of their own):\n${problems}")
endif()
file(TOUCH "${STAMP}")
