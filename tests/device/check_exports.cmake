# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the shared library exports exactly the ten device operations
# and nothing else. Run as: cmake -DNM=nm -DLIBRARY=libhidvarnok.so -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm -D --defined-only ${LIBRARY} failed (${result}): ${errors}")
endif()

string(REGEX MATCHALL "[^ \n]+\n" names "${symbols}\n")
set(exported "")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  list(APPEND exported ${name})
endforeach()
list(SORT exported)

set(expected EMyCloseDevice EMyDetectDevice EMyInitConfig EMyReadEP EMyReadHid EMyReadTemp
             EMySetCurrentDev EMyWriteEP EMyWriteHid EMyWriteTempText)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports [${exported}], expected [${expected}]")
endif()
