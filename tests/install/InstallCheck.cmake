# One step of the install check, run by ctest as a cmake -P script.
#
#   STEP=setup          install BUILD_DIR into ROOT/prefix and check what was installed
#   STEP=cmake_package  configure, build and run consumer/ with find_package(zepbase)
#   STEP=pkg_config     compile, link and run consumer/main.cpp with pkg-config's flags
#   STEP=cleanup        remove ROOT
#
# SANITIZE_FLAGS, when the tree was built with a sanitizer, go to the clients too:
# a sanitized library loads only into a program that carries the same runtime.
#
# A step that cannot start for a reason outside the package (no Qt a CMake project
# can find, no pkg-config) prints ZEPBASE-INSTALL-CHECK-SKIPPED and ends normally;
# everything else that goes wrong is a failure.

cmake_minimum_required(VERSION 3.16)

set(PREFIX "${ROOT}/prefix")

# ctest reads the marker as "skipped"; the caller then returns normally.
function(skip reason)
    message("ZEPBASE-INSTALL-CHECK-SKIPPED: ${reason}")
endfunction()

# run(<what> COMMAND ... [WORKING_DIRECTORY dir] [OUTPUT var]): fails the step with
# the command's output when it does not exit 0.
function(run what)
    cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;OUTPUT;ERROR" "COMMAND" ${ARGN})
    if(NOT ARG_WORKING_DIRECTORY)
        set(ARG_WORKING_DIRECTORY "${ROOT}")
    endif()
    execute_process(COMMAND ${ARG_COMMAND}
                    WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${_rc}):\n${ARG_COMMAND}\n--- stdout\n${_out}\n--- stderr\n${_err}")
    endif()
    if(ARG_OUTPUT)
        set(${ARG_OUTPUT} "${_out}" PARENT_SCOPE)
    endif()
    if(ARG_ERROR)
        set(${ARG_ERROR} "${_err}" PARENT_SCOPE)
    endif()
endfunction()

# The clients run with a clean loader and logging environment, from ROOT, so that
# nothing but the installed RPATHs can lead them to the libraries.
set(CLEAN_ENV ${CMAKE_COMMAND} -E env
    --unset=LD_LIBRARY_PATH --unset=QT_MESSAGE_PATTERN --unset=QT_LOGGING_RULES
    QT_FORCE_STDERR_LOGGING=1 QT_LOGGING_TO_CONSOLE=1)

function(check_consumer_run exe)
    run("running ${exe}" COMMAND ${CLEAN_ENV} "${exe}" ERROR _err)
    if(NOT _err MATCHES "(^|\n)[0-9]+:installed zepbase answers\n")
        message(FATAL_ERROR "${exe} did not log its line; stderr was:\n${_err}")
    endif()
endfunction()

# The libraries each file loads, resolved with a clean environment, must all be found
# and the zepbase ones must come from the prefix.
function(check_resolves_from_prefix file)
    find_program(_ldd ldd)
    if(NOT _ldd)
        return()
    endif()
    run("ldd ${file}" COMMAND ${CLEAN_ENV} "${_ldd}" "${file}" OUTPUT _out)
    if(_out MATCHES "not found")
        message(FATAL_ERROR "${file} leaves libraries unresolved:\n${_out}")
    endif()
    string(REGEX MATCHALL "lib(zepbase|orvoutil)\\.so[^\n]*=> [^\n ]+" _resolved "${_out}")
    foreach(_line IN LISTS _resolved)
        string(REGEX REPLACE ".*=> " "" _path "${_line}")
        file(REAL_PATH "${_path}" _real)
        file(REAL_PATH "${PREFIX}" _realPrefix)
        string(FIND "${_real}" "${_realPrefix}/" _at)
        if(NOT _at EQUAL 0)
            message(FATAL_ERROR "${file} loads ${_path}, which is not in the prefix ${PREFIX}:\n${_out}")
        endif()
    endforeach()
endfunction()

if(STEP STREQUAL "setup")
    file(REMOVE_RECURSE "${ROOT}")
    file(MAKE_DIRECTORY "${ROOT}")
    set(_config_args)
    if(CONFIG)
        set(_config_args --config "${CONFIG}")
    endif()
    run("cmake --install" COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${_config_args})

    file(GLOB_RECURSE _installed LIST_DIRECTORIES FALSE RELATIVE "${PREFIX}" "${PREFIX}/*")
    foreach(_required
            include/zepbase/ZEPBase.h include/zepbase/zepbase_export.h include/orvoutil/orvoutil.h
            ${LIBDIR}/libzepbase.so ${LIBDIR}/liborvoutil.so
            ${LIBDIR}/cmake/zepbase/zepbaseConfig.cmake ${LIBDIR}/cmake/zepbase/zepbaseConfigVersion.cmake
            ${LIBDIR}/cmake/zepbase/zepbaseTargets.cmake ${LIBDIR}/pkgconfig/zepbase.pc)
        if(NOT EXISTS "${PREFIX}/${_required}")
            message(FATAL_ERROR "not installed: ${_required}\ninstalled:\n${_installed}")
        endif()
    endforeach()
    foreach(_file IN LISTS _installed)
        get_filename_component(_name "${_file}" NAME)
        if(_name MATCHES "^tst_|gtest|gmock|testsupport|logcapture|counter_child|header_check|consumer")
            message(FATAL_ERROR "a test file was installed: ${_file}")
        endif()
        # Package files must not point back into the trees the package was made from.
        if(_file MATCHES "\\.(cmake|pc)$")
            file(READ "${PREFIX}/${_file}" _text)
            foreach(_tree "${BUILD_DIR}" "${SOURCE_DIR}")
                string(FIND "${_text}" "${_tree}" _at)
                if(NOT _at EQUAL -1)
                    message(FATAL_ERROR "${_file} refers to ${_tree}")
                endif()
            endforeach()
        endif()
    endforeach()
    # libzepbase.so must find liborvoutil.so beside it by itself.
    check_resolves_from_prefix("${PREFIX}/${LIBDIR}/libzepbase.so")

elseif(STEP STREQUAL "cmake_package")
    set(_build "${ROOT}/cmake-consumer")
    set(_probe "${ROOT}/cmake-probe")
    file(REMOVE_RECURSE "${_build}" "${_probe}")
    set(_common -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
    if(QT_DIR)
        list(APPEND _common "-DQt${QT_MAJOR}_DIR=${QT_DIR}")
    endif()
    if(SANITIZE_FLAGS)
        string(REPLACE ";" " " _sanitize "${SANITIZE_FLAGS}")
        list(APPEND _common "-DCMAKE_CXX_FLAGS=${_sanitize}" "-DCMAKE_EXE_LINKER_FLAGS=${_sanitize}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${_probe}" ${_common}
                            "-DZEPBASE_CONSUMER_QT_PROBE=${QT_MAJOR}"
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
        skip("a plain Qt ${QT_MAJOR} project does not configure here:\n${_err}")
        return()
    endif()

    run("configuring the consumer" COMMAND "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${_build}" ${_common}
        "-DCMAKE_PREFIX_PATH=${PREFIX}")
    file(STRINGS "${_build}/CMakeCache.txt" _dir REGEX "^zepbase_DIR:")
    string(REGEX REPLACE "^[^=]*=" "" _dir "${_dir}")
    if(NOT _dir STREQUAL "${PREFIX}/${LIBDIR}/cmake/zepbase")
        message(FATAL_ERROR "the consumer found zepbase in '${_dir}', not in the prefix")
    endif()
    set(_config_args)
    if(CONFIG)
        set(_config_args --config "${CONFIG}")
    endif()
    run("building the consumer" COMMAND "${CMAKE_COMMAND}" --build "${_build}" ${_config_args})
    file(GLOB_RECURSE _exe LIST_DIRECTORIES FALSE "${_build}/consumer" "${_build}/*/consumer")
    list(GET _exe 0 _exe)
    check_consumer_run("${_exe}")
    check_resolves_from_prefix("${_exe}")

elseif(STEP STREQUAL "pkg_config")
    if(NOT PKG_CONFIG)
        skip("pkg-config is not installed")
        return()
    endif()
    set(_pc_env ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_SYSROOT_DIR "PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig")
    execute_process(COMMAND ${_pc_env} "${PKG_CONFIG}" --exists "Qt${QT_MAJOR}Core" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        skip("pkg-config knows no Qt${QT_MAJOR}Core")
        return()
    endif()
    run("pkg-config --cflags --libs zepbase" COMMAND ${_pc_env} "${PKG_CONFIG}" --cflags --libs zepbase OUTPUT _flags)
    string(STRIP "${_flags}" _flags)
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    set(_exe "${ROOT}/pc-consumer")
    run("compiling and linking with the pkg-config flags"
        COMMAND "${CXX_COMPILER}" -std=c++17 ${SANITIZE_FLAGS} "${CONSUMER_DIR}/main.cpp" -o "${_exe}" ${_flags}
                "-Wl,-rpath,${PREFIX}/${LIBDIR}")
    check_consumer_run("${_exe}")
    check_resolves_from_prefix("${_exe}")

elseif(STEP STREQUAL "cleanup")
    file(REMOVE_RECURSE "${ROOT}")

else()
    message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
