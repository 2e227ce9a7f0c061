# Runs the installer with --version and checks its output and exit code.
execute_process(COMMAND ${PROGRAM} --version
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(STRIP "${out}" out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "--version exited with ${rc}")
endif()
if(NOT out STREQUAL EXPECTED)
    message(FATAL_ERROR "--version printed '${out}', expected '${EXPECTED}'")
endif()
