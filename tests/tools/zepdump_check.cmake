# Runs the built zepdump for one ctest case (cmake -P).
#
#   -DTOOL=<zepdump> -DCASE=<stem>   a case written by zepdump_case() in CMakeLists.txt:
#       <stem>.cmake sets ARGS, EXIT and optionally STDIN, STDOUT_FILE, STDOUT_REGEX,
#       STDERR_REGEX; <stem>.stdout and <stem>.stderr, when present, are the exact
#       expected streams. Without an expected stderr the tool must write none.
#   -DTOOL=<zepdump> -DMODE=roundtrip -DFILE=<text> -DJSON_EXIT=<n> -DOUT=<scratch>
#       `zepdump --json FILE | zepdump --from-json -` must give FILE back byte for byte;
#       --json exits with JSON_EXIT (1 for texts with reported problems), --from-json with 0.
cmake_minimum_required(VERSION 3.16)

if(MODE STREQUAL "roundtrip")
    execute_process(COMMAND "${TOOL}" --json "${FILE}"
                    COMMAND "${TOOL}" --from-json -
                    OUTPUT_FILE "${OUT}" ERROR_VARIABLE err RESULTS_VARIABLE codes)
    if(NOT codes STREQUAL "${JSON_EXIT};0")
        message(FATAL_ERROR "exit codes '${codes}', expected '${JSON_EXIT};0'; stderr:\n${err}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${FILE}" "${OUT}" RESULT_VARIABLE differ)
    if(differ)
        file(READ "${FILE}" expected)
        file(READ "${OUT}" actual)
        message(FATAL_ERROR "round trip changed the text\nin:  ${expected}\nout: ${actual}")
    endif()
    return()
endif()

set(STDIN "")
set(STDOUT_FILE "")
set(STDOUT_REGEX "")
set(STDERR_REGEX "")
include("${CASE}.cmake")
if(STDIN STREQUAL "")
    set(STDIN "${CASE}.cmake")
endif()
execute_process(COMMAND "${TOOL}" ${ARGS}
                INPUT_FILE "${STDIN}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)

set(problems "")
if(NOT code STREQUAL "${EXIT}")
    string(APPEND problems "exit code '${code}', expected '${EXIT}'\n")
endif()
if(NOT STDOUT_FILE STREQUAL "")
    file(READ "${STDOUT_FILE}" expected_out)
elseif(EXISTS "${CASE}.stdout")
    file(READ "${CASE}.stdout" expected_out)
endif()
if(DEFINED expected_out AND NOT out STREQUAL expected_out)
    string(APPEND problems "stdout:\n${out}\nexpected:\n${expected_out}\n")
endif()
if(NOT STDOUT_REGEX STREQUAL "" AND NOT out MATCHES "${STDOUT_REGEX}")
    string(APPEND problems "stdout:\n${out}\ndoes not match: ${STDOUT_REGEX}\n")
endif()
if(NOT STDERR_REGEX STREQUAL "")
    if(NOT err MATCHES "${STDERR_REGEX}")
        string(APPEND problems "stderr:\n${err}\ndoes not match: ${STDERR_REGEX}\n")
    endif()
else()
    set(expected_err "")
    if(EXISTS "${CASE}.stderr")
        file(READ "${CASE}.stderr" expected_err)
    endif()
    if(NOT err STREQUAL expected_err)
        string(APPEND problems "stderr:\n${err}\nexpected:\n${expected_err}\n")
    endif()
endif()
if(NOT problems STREQUAL "")
    message(FATAL_ERROR "zepdump ${ARGS}\n${problems}")
endif()
