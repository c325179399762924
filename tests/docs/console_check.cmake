# Runs one console example of a guide (cmake -P): -DGUIDE=<guide.md> -DNAME=<example>
# -DSH=<sh> -DTOOL_DIR=<dir of zepdump> -DSCRATCH=<empty working directory>.
# The block's "$ " lines run as one sh script (stderr merged into stdout) in SCRATCH,
# with TOOL_DIR first on PATH; its output must be exactly the block's other lines.
cmake_minimum_required(VERSION 3.16)

file(READ "${GUIDE}" text)
set(start_marker "<!-- example: ${NAME} -->\n```console\n")
string(FIND "${text}" "${start_marker}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${GUIDE}: no console example ${NAME}")
endif()
string(LENGTH "${start_marker}" skip)
math(EXPR at "${at} + ${skip}")
string(SUBSTRING "${text}" ${at} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} block)

# Line by line with string(FIND), not as a CMake list: output lines may hold "[", "]"
# and ";", which lists do not keep.
set(script "")
set(expected "")
while(NOT block STREQUAL "")
    string(FIND "${block}" "\n" eol)
    if(eol EQUAL -1)
        set(line "${block}")
        set(block "")
    else()
        string(SUBSTRING "${block}" 0 ${eol} line)
        math(EXPR eol "${eol} + 1")
        string(SUBSTRING "${block}" ${eol} -1 block)
    endif()
    if(line MATCHES "^\\$ ")
        string(SUBSTRING "${line}" 2 -1 command)
        string(APPEND script "${command}\n")
    else()
        string(APPEND expected "${line}\n")
    endif()
endwhile()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${SH}" -c "PATH='${TOOL_DIR}':\"$PATH\"; export PATH; { ${script}} 2>&1"
                WORKING_DIRECTORY "${SCRATCH}"
                OUTPUT_VARIABLE actual)
if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "console example ${NAME} of ${GUIDE}\nscript:\n${script}\noutput:\n${actual}\nexpected:\n${expected}")
endif()
