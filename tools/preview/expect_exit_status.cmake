# cmake -DPROGRAM=... -DARGUMENTS=a;b -DEXPECTED_STATUS=N -DEXPECTED_MESSAGE=text -P expect_exit_status.cmake
# Runs PROGRAM and fails unless it exits with EXPECTED_STATUS exactly and
# says EXPECTED_MESSAGE in one line on standard error.
execute_process(
  COMMAND ${PROGRAM} ${ARGUMENTS}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE message)
if(NOT status STREQUAL "${EXPECTED_STATUS}")
  message(FATAL_ERROR "${PROGRAM} exited with '${status}', expected ${EXPECTED_STATUS}; stderr: ${message}")
endif()
string(FIND "${message}" "${EXPECTED_MESSAGE}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "stderr does not name '${EXPECTED_MESSAGE}': ${message}")
endif()
string(STRIP "${message}" stripped)
if(stripped MATCHES "\n")
  message(FATAL_ERROR "expected one line on stderr, got: ${message}")
endif()
