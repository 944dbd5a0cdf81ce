# Checks that the shared library exports exactly the ten functions of the
# public header, and nothing else of its own: every defined dynamic symbol is
# listed with its nm type, and any extra one is named in the failure.
#   cmake -DNM=<nm> -DLIBRARY=<liborvanel.so> -P check_exports.cmake
if(NOT NM OR NOT LIBRARY)
  message(FATAL_ERROR "usage: cmake -DNM=nm -DLIBRARY=liborvanel.so -P check_exports.cmake")
endif()
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed (${status}): ${errors}")
endif()
message(STATUS "defined dynamic symbols of ${LIBRARY}:\n${listing}")

set(expected GetTesselator ReleaseTesselator AddContour Tesselate GetVertices
             GetVertexCount GetElements GetElementCount SetFillRule GetLastTesselatorError)
# Marks some linkers put into every shared object's dynamic table; they are
# not the library's own and do not count.
set(linkerMarks _init _fini _edata _end __bss_start)
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
set(extra "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # "<address> <type> <name>", the address may be blank for absolute symbols.
  if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$")
    message(FATAL_ERROR "unexpected nm line: '${line}'")
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  list(FIND expected "${name}" index)
  list(FIND linkerMarks "${name}" mark)
  if(mark GREATER_EQUAL 0)
    message(STATUS "ignored linker mark ${name} (type ${type})")
  elseif(index GREATER_EQUAL 0)
    if(NOT type STREQUAL "T")
      list(APPEND extra "${name} (type ${type}, expected a function in the text section)")
    endif()
    list(APPEND found "${name}")
  else()
    list(APPEND extra "${name} (type ${type})")
  endif()
endforeach()

set(missing "")
foreach(name IN LISTS expected)
  list(FIND found "${name}" index)
  if(index LESS 0)
    list(APPEND missing "${name}")
  endif()
endforeach()
list(LENGTH found foundCount)
list(LENGTH expected expectedCount)
if(missing OR extra OR NOT foundCount EQUAL expectedCount)
  string(REPLACE ";" "\n  " missingText "${missing}")
  string(REPLACE ";" "\n  " extraText "${extra}")
  message(FATAL_ERROR "exports of ${LIBRARY} differ from the public header\n"
                      "missing:\n  ${missingText}\nunexpected:\n  ${extraText}")
endif()
message(STATUS "exactly the ${expectedCount} exported functions")
