# SPDX-License-Identifier: GPL-3.0-or-later
# Runs hidvarnok-probe (or another program, with the arguments ARGS) and
# checks its exit code and that its output (stdout and stderr together)
# matches every pattern EXPECT0, EXPECT1, ... given.
# Run as: cmake -DPROBE=... [-DARGS=a;b] -DEXPECT_RESULT=0 -DEXPECT0=regex ... -P check_probe.cmake
execute_process(COMMAND ${PROBE} ${ARGS} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
set(all "${output}${errors}")
if(NOT result STREQUAL EXPECT_RESULT)
  message(FATAL_ERROR "${PROBE} exited with ${result}, expected ${EXPECT_RESULT}; it wrote:\n${all}")
endif()
foreach(i RANGE 9)
  if(DEFINED EXPECT${i} AND NOT all MATCHES "${EXPECT${i}}")
    message(FATAL_ERROR "${PROBE}: no match for \"${EXPECT${i}}\" in:\n${all}")
  endif()
endforeach()
