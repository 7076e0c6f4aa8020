# The core is plain C++: every header of src/core compiles alone with the
# core's own flags, and a toolkit header does not compile there at all, so
# a GTK, GLib, WebKit or libsoup include added under src/core breaks the
# build. Each toolkit header compiles with the window layer's flags, so
# the check cannot pass because a header is missing from the machine.
#
# cmake -DCOMPILER=c++ -DSTANDARD=-std=c++20 -DCORE_DIR=src/core -DWORK_DIR=dir
#       -DCORE_FLAGS=a|b -DWINDOW_FLAGS=a|b -P CoreIsToolkitFree.cmake
# The flags are "|"-separated: include directories (made into -I) and
# compile options, as the targets build with them.

foreach(variable IN ITEMS COMPILER STANDARD CORE_DIR WORK_DIR CORE_FLAGS WINDOW_FLAGS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CoreIsToolkitFree.cmake needs -D${variable}=...")
  endif()
endforeach()

function(compiler_flags out packed)
  string(REPLACE "|" ";" items "${packed}")
  set(flags)
  foreach(item IN LISTS items)
    if(item STREQUAL "")
      continue()
    elseif(IS_ABSOLUTE "${item}")
      list(APPEND flags "-I${item}")
    else()
      list(APPEND flags "${item}")
    endif()
  endforeach()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
compiler_flags(core_flags "${CORE_FLAGS}")
compiler_flags(window_flags "${WINDOW_FLAGS}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Compiles `text` as a file of its own; `result` is true when it compiled.
function(try_text result name text flags)
  set(file "${WORK_DIR}/${name}.cpp")
  file(WRITE "${file}" "${text}\n")
  execute_process(COMMAND ${COMPILER} ${STANDARD} ${flags} -fsyntax-only "${file}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
  set(${result}_output "${output}" PARENT_SCOPE)
endfunction()

set(failures 0)

file(GLOB_RECURSE headers LIST_DIRECTORIES false "${CORE_DIR}/*.h")
list(SORT headers)
if(NOT headers)
  message(FATAL_ERROR "no headers under ${CORE_DIR}")
endif()
foreach(header IN LISTS headers)
  file(RELATIVE_PATH name "${CORE_DIR}" "${header}")
  string(MAKE_C_IDENTIFIER "${name}" id)
  try_text(compiled "header_${id}" "#include \"${header}\"" "${core_flags}")
  if(compiled)
    message(STATUS "alone with the core's flags: ${name}")
  else()
    message(SEND_ERROR "${name} does not compile alone with the core's flags:\n${compiled_output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

foreach(toolkit IN ITEMS gtk/gtk.h glib.h webkit/webkit.h libsoup/soup.h)
  string(MAKE_C_IDENTIFIER "${toolkit}" id)
  try_text(in_window "window_${id}" "#include <${toolkit}>" "${window_flags}")
  if(NOT in_window)
    message(SEND_ERROR "<${toolkit}> does not compile even with the window layer's flags; "
                       "the check would prove nothing:\n${in_window_output}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  try_text(in_core "core_${id}" "#include <${toolkit}>" "${core_flags}")
  if(in_core)
    message(SEND_ERROR "<${toolkit}> compiles with the core's flags: the core can reach the toolkit")
    math(EXPR failures "${failures} + 1")
  elseif(NOT in_core_output MATCHES "No such file or directory|file not found")
    message(SEND_ERROR "<${toolkit}> fails under the core for another reason than not being found:\n${in_core_output}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "not found with the core's flags: <${toolkit}>")
  endif()
endforeach()

list(LENGTH headers count)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} problems; ${count} headers checked")
endif()
message(STATUS "${count} headers of the core compile alone; no toolkit header reaches it")
