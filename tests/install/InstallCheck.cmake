# One step of the install check, run as a cmake -P script:
#
#   cmake -DSTEP=<step> -DBUILDS=<build dir>[;<build dir>...] -DROOT=<scratch dir>
#         [-DCONFIG=<config>] [-DSTRICT=ON] -P InstallCheck.cmake
#
# Each of BUILDS is a configured and built zepbase tree (the Qt 5 and the Qt 6 build,
# say); its tests/install/install-check-build.cmake says what the check needs to know
# of it. All of them are installed into one prefix, ROOT/prefix.
#
#   setup          install every build; check what each one installed, that no two
#                  builds install the same file but the shared utility library's, and
#                  that the installed libraries and tools load their own libraries
#   cmake_package  for each build: configure, build and run consumer/ with find_package,
#                  and settings-consumer/ (zepbase_add_settings, the Qml component, the
#                  versionless names), whose broken schema must stop its build; with
#                  the Qt 5 and the Qt 6 build, both packages found in one project
#   pkg_config     for each build: compile, link and run consumer/main.cpp with pkg-config
#   example        for each build: examples/ as a project of its own against the prefix,
#                  both examples built and run; then the translations compiled once more
#                  with lrelease found without Qt's LinguistTools package
#   lupdate        for each build: a copy of lupdate/ configured against the prefix, its
#                  <target>_lupdate run on its sources and a data file, the .ts file
#                  checked for every text, then built and run on what lrelease compiled
#   cleanup        remove ROOT
#
# SANITIZE_FLAGS, when a tree was built with a sanitizer, go to its clients too: a
# sanitized library loads only into a program that carries the same runtime.
#
# A step that cannot start for a reason outside the package (no Qt a CMake project
# can find, no pkg-config) prints ZEPBASE-INSTALL-CHECK-SKIPPED and ends normally,
# unless STRICT is set; everything else that goes wrong is a failure.

# 3.19: file(REAL_PATH).
cmake_minimum_required(VERSION 3.19)

set(PREFIX "${ROOT}/prefix")
find_program(LDD ldd)
find_program(READELF readelf)

# Makes the parameters of the build in <dir> the current ones (BUILD_DIR, PACKAGE, ...).
macro(load_build dir)
    if(NOT EXISTS "${dir}/tests/install/install-check-build.cmake")
        message(FATAL_ERROR "${dir} is not a configured zepbase build with tests")
    endif()
    include("${dir}/tests/install/install-check-build.cmake")
    if(CONFIG)
        set(BUILD_CONFIG "${CONFIG}")
    else()
        set(BUILD_CONFIG "${BUILD_TYPE}")
    endif()
endmacro()

# ctest reads the marker as "skipped"; the caller then goes on with the next build.
function(skip reason)
    if(STRICT)
        message(FATAL_ERROR "${PACKAGE}: cannot run this step here: ${reason}")
    endif()
    message("ZEPBASE-INSTALL-CHECK-SKIPPED: ${PACKAGE}: ${reason}")
endfunction()

# run(<what> COMMAND ... [WORKING_DIRECTORY dir] [OUTPUT var] [ERROR var]): fails the
# step with the command's output when it does not exit 0.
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

# The arguments every client project of the current build is configured with.
macro(client_configure_args out)
    set(${out} -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
    if(QT_DIR)
        list(APPEND ${out} "-DQt${QT_MAJOR}_DIR=${QT_DIR}")
    endif()
    if(SANITIZE_FLAGS)
        string(REPLACE ";" " " _sanitize "${SANITIZE_FLAGS}")
        list(APPEND ${out} "-DCMAKE_CXX_FLAGS=${_sanitize}" "-DCMAKE_EXE_LINKER_FLAGS=${_sanitize}")
    endif()
endmacro()

# Sets <out> to whether a plain Qt project of the current build's Qt configures here,
# which tells a machine without a usable Qt apart from a broken package.
function(qt_configures out)
    client_configure_args(_args)
    set(_probe "${ROOT}/qt-probe-${STEP}-${PACKAGE}")
    file(REMOVE_RECURSE "${_probe}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/consumer" -B "${_probe}" ${_args}
                            "-DZEPBASE_CONSUMER_QT_PROBE=${QT_MAJOR}"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    if(_rc EQUAL 0)
        set(${out} TRUE PARENT_SCOPE)
    else()
        skip("a plain Qt ${QT_MAJOR} project does not configure here:\n${_err}")
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# configure_client(<what> <source> <build> [OUTPUT <var>] [<cmake argument>...]): a
# fresh client project of the current build's package, configured against the prefix.
function(configure_client what source build)
    cmake_parse_arguments(ARG "" "OUTPUT" "" ${ARGN})
    client_configure_args(_args)
    file(REMOVE_RECURSE "${build}")
    run("configuring ${what}"
        COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}" ${_args} "-DZEPBASE_PACKAGE=${PACKAGE}"
                ${ARG_UNPARSED_ARGUMENTS}
        OUTPUT _out)
    if(ARG_OUTPUT)
        set(${ARG_OUTPUT} "${_out}" PARENT_SCOPE)
    endif()
endfunction()

function(build_client dir)
    set(_config_args)
    if(BUILD_CONFIG)
        set(_config_args --config "${BUILD_CONFIG}")
    endif()
    run("building ${dir}" COMMAND "${CMAKE_COMMAND}" --build "${dir}" ${_config_args} ${ARGN})
endfunction()

# The executable <name> that a client build in <dir> made, wherever the generator put it.
function(find_client_executable dir name out)
    file(GLOB_RECURSE _found LIST_DIRECTORIES FALSE "${dir}/${name}" "${dir}/*/${name}")
    if(NOT _found)
        message(FATAL_ERROR "no ${name} built in ${dir}")
    endif()
    list(GET _found 0 _found)
    set(${out} "${_found}" PARENT_SCOPE)
endfunction()

function(check_consumer_run exe)
    run("running ${exe}" COMMAND ${CLEAN_ENV} "${exe}" ERROR _err)
    # Qt's default handler writes "<category>: " before a line of a named category.
    if(NOT _err MATCHES "(^|\n)zepbase: [0-9]+:installed zepbase answers\n")
        message(FATAL_ERROR "${exe} did not log its line; stderr was:\n${_err}")
    endif()
endfunction()

# What <file> loads, resolved with a clean environment, must all be found; the zepbase
# and utility libraries must come from the prefix, and only the current build's
# flavour may be among them: its own zepbase libraries, its own Qt. With OWN, <file>
# must load its own zepbase library (a client does, the library itself does not).
function(check_loads file)
    if(NOT LDD)
        return()
    endif()
    run("ldd ${file}" COMMAND ${CLEAN_ENV} "${LDD}" "${file}" OUTPUT _out)
    if(_out MATCHES "not found")
        message(FATAL_ERROR "${file} leaves libraries unresolved:\n${_out}")
    endif()
    file(REAL_PATH "${PREFIX}" _real_prefix)
    string(REGEX MATCHALL "lib(zepbase[-a-z0-9]*|orvoutil)\\.so[^\n]*=> [^\n ]+" _resolved "${_out}")
    foreach(_line IN LISTS _resolved)
        string(REGEX REPLACE ".*=> " "" _path "${_line}")
        file(REAL_PATH "${_path}" _real)
        string(FIND "${_real}" "${_real_prefix}/" _at)
        if(NOT _at EQUAL 0)
            message(FATAL_ERROR "${file} loads ${_path}, which is not in the prefix ${PREFIX}:\n${_out}")
        endif()
    endforeach()
    set(_own "lib${PACKAGE}.so.${SOVERSION}")
    string(REGEX MATCHALL "libzepbase[-a-z0-9]*\\.so\\.[0-9]+" _zepbase "${_out}")
    foreach(_lib IN LISTS _zepbase)
        if(NOT _lib STREQUAL _own AND NOT _lib STREQUAL "lib${QML_LIBRARY}.so.${SOVERSION}")
            message(FATAL_ERROR "${file} of ${PACKAGE} loads ${_lib}, the library of another build:\n${_out}")
        endif()
    endforeach()
    if("OWN" IN_LIST ARGN AND NOT _own IN_LIST _zepbase)
        message(FATAL_ERROR "${file} does not load ${_own}:\n${_out}")
    endif()
    string(REGEX MATCHALL "libQt[0-9]+Core\\.so" _qt "${_out}")
    foreach(_lib IN LISTS _qt)
        if(NOT _lib STREQUAL "libQt${QT_MAJOR}Core.so")
            message(FATAL_ERROR "${file} of ${PACKAGE} loads ${_lib}, not Qt ${QT_MAJOR}:\n${_out}")
        endif()
    endforeach()
endfunction()

# The current build's package through find_package: a client configured, built and run.
function(check_cmake_package)
    qt_configures(_qt)
    if(NOT _qt)
        return()
    endif()
    set(_build "${ROOT}/cmake-consumer-${PACKAGE}")
    configure_client("the consumer of ${PACKAGE}" "${CMAKE_CURRENT_LIST_DIR}/consumer" "${_build}")
    file(STRINGS "${_build}/CMakeCache.txt" _found REGEX "^${PACKAGE}_DIR:")
    string(REGEX REPLACE "^[^=]*=" "" _found "${_found}")
    if(NOT _found STREQUAL "${PREFIX}/${LIBDIR}/cmake/${PACKAGE}")
        message(FATAL_ERROR "the consumer found ${PACKAGE} in '${_found}', not in the prefix")
    endif()
    build_client("${_build}")
    find_client_executable("${_build}" consumer _exe)
    check_consumer_run("${_exe}")
    check_loads("${_exe}" OWN)
    check_settings_consumer()
endfunction()

# The typed settings of the current build's package: a class generated at the client's
# build time, used from C++ and QML, and a schema problem that stops the build.
function(check_settings_consumer)
    if(NOT SETTINGSC OR NOT QML_LIBRARY)
        skip("this build has no zepbase-settingsc or no zepbase-qml")
        return()
    endif()
    set(_source "${CMAKE_CURRENT_LIST_DIR}/settings-consumer")
    set(_build "${ROOT}/settings-consumer-${PACKAGE}")
    configure_client("the settings consumer of ${PACKAGE}" "${_source}" "${_build}")
    build_client("${_build}")
    find_client_executable("${_build}" settings_consumer _exe)
    run("running ${_exe}" COMMAND ${CLEAN_ENV} "${_exe}" OUTPUT _shown)
    if(NOT _shown STREQUAL "volume 100 100 100\n")
        message(FATAL_ERROR "${_exe} did not show the clamped volume in C++ and QML:\n${_shown}")
    endif()
    check_loads("${_exe}" OWN)

    set(_build "${ROOT}/settings-consumer-${PACKAGE}-broken")
    configure_client("the settings consumer of ${PACKAGE} with a broken schema" "${_source}" "${_build}"
        -DZEPBASE_CONSUMER_BROKEN_SCHEMA=ON)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${_build}"
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    set(_line "zepbase-settingsc: [^\n]*/broken\\.json: entries\\[0\\] \\(sound\\.volume\\): the default 500 is above \"max\" 100")
    if(_rc EQUAL 0 OR NOT "${_out}${_err}" MATCHES "${_line}")
        message(FATAL_ERROR "the broken schema did not stop the build with its problem (${_rc}):\n${_out}\n${_err}")
    endif()
endfunction()

# The current build's package through pkg-config: a client compiled, linked and run.
function(check_pkg_config)
    if(NOT PKG_CONFIG)
        skip("pkg-config is not installed")
        return()
    endif()
    set(_pc_env ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_SYSROOT_DIR
        "PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig")
    execute_process(COMMAND ${_pc_env} "${PKG_CONFIG}" --exists "Qt${QT_MAJOR}Core" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        skip("pkg-config knows no Qt${QT_MAJOR}Core")
        return()
    endif()
    run("pkg-config --cflags --libs ${PACKAGE}"
        COMMAND ${_pc_env} "${PKG_CONFIG}" --cflags --libs "${PACKAGE}" OUTPUT _flags)
    string(STRIP "${_flags}" _flags)
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    set(_exe "${ROOT}/pc-consumer-${PACKAGE}")
    run("compiling and linking with the pkg-config flags of ${PACKAGE}"
        COMMAND "${CXX_COMPILER}" -std=c++17 ${SANITIZE_FLAGS} "${CMAKE_CURRENT_LIST_DIR}/consumer/main.cpp"
                -o "${_exe}" ${_flags} "-Wl,-rpath,${PREFIX}/${LIBDIR}")
    check_consumer_run("${_exe}")
    check_loads("${_exe}" OWN)
endfunction()

# examples/ as a project of its own against the current build's package, built and
# run; then its translations compiled once more with lrelease found without Qt's
# LinguistTools package.
function(check_example)
    qt_configures(_qt)
    if(NOT _qt)
        return()
    endif()
    # With Qt's LinguistTools package on the machine, that is where lrelease must
    # come from.
    get_filename_component(_linguist "${QT_DIR}/../Qt${QT_MAJOR}LinguistTools" ABSOLUTE)
    if(QT_DIR AND EXISTS "${_linguist}/Qt${QT_MAJOR}LinguistToolsConfig.cmake")
        set(_expected_lrelease "Qt${QT_MAJOR}LinguistTools")
    else()
        set(_expected_lrelease "fallback")
    endif()

    set(_build "${ROOT}/examples-${PACKAGE}")
    configure_client("the examples against ${PACKAGE}" "${SOURCE_DIR}/examples" "${_build}" OUTPUT _configured)
    if(NOT _configured MATCHES "zepbase: lrelease \\(${_expected_lrelease}\\)")
        message(FATAL_ERROR "the examples did not take lrelease from ${_expected_lrelease}:\n${_configured}")
    endif()
    build_client("${_build}")
    set(_data "${_build}/settings/data")
    if(NOT EXISTS "${_data}/translations/de_DE/settings.qm")
        message(FATAL_ERROR "no ${_data}/translations/de_DE/settings.qm")
    endif()
    find_client_executable("${_build}/settings" settings _exe)
    # The example sets its data root in code: the folder beside it, whatever the
    # environment says.
    run("running the settings example of ${PACKAGE}" COMMAND ${CLEAN_ENV} "ORVOUTIL_DATA_DIR=${ROOT}" "${_exe}"
        OUTPUT _shown)
    foreach(_line
            "\n   installed: de_DE\n"
            "\n   de_AT: loaded yes, the de_DE translator from the cache yes\n"
            "\n      log: [0-9]+:found rep: Kontoeinstellungen for title\n"
            "\n   de_AT: Kontoeinstellungen: angemeldet als Kim Lee\n"
            "\n   de_AT, a name typed as \"Kim %{title}\": Kontoeinstellungen: angemeldet als Kim %{title}\n"
            "\n   read back: same keys yes, same text yes\n"
            "\ndone\n$")
        if(NOT _shown MATCHES "${_line}")
            message(FATAL_ERROR "the settings example of ${PACKAGE} did not show '${_line}':\n${_shown}")
        endif()
    endforeach()
    check_loads("${_exe}" OWN)

    if(QML_LIBRARY AND SETTINGSC)
        find_client_executable("${_build}/typed-settings" typed-settings _exe)
        run("running the typed-settings example of ${PACKAGE}" COMMAND ${CLEAN_ENV} "${_exe}" OUTPUT _shown)
        foreach(_line
                "\n      log: [0-9]+:EditorSettings::setWindowWidth: 140 is below the minimum 200; 200 is used\n"
                "\n   after setWindowWidth\\(1024\\) in C\\+\\+, QML: window 1024 x 600, theme system, font size 14\n"
                "\n   after useDarkTheme\\(\\) in QML, C\\+\\+: theme dark\n"
                "\n   as JSON: {\"font\":{\"size\":14},\"recent\":{\"files\":\\[\"notes.txt\",\"todo.txt\"\\]},\"theme\":\"dark\",\"window\":{\"width\":1024}}\n"
                "\ndone\n$")
            if(NOT _shown MATCHES "${_line}")
                message(FATAL_ERROR "the typed-settings example of ${PACKAGE} did not show '${_line}':\n${_shown}")
            endif()
        endforeach()
        check_loads("${_exe}" OWN)
    endif()

    # Without the LinguistTools package: the lrelease in Qt's own tool directory.
    set(_build "${ROOT}/examples-${PACKAGE}-fallback")
    configure_client("the examples against ${PACKAGE} without Qt${QT_MAJOR}LinguistTools"
        "${SOURCE_DIR}/examples" "${_build}" OUTPUT _configured
        "-DCMAKE_DISABLE_FIND_PACKAGE_Qt${QT_MAJOR}LinguistTools=ON")
    if(NOT _configured MATCHES "zepbase: lrelease \\(fallback\\)")
        message(FATAL_ERROR "the examples did not fall back to another lrelease:\n${_configured}")
    endif()
    build_client("${_build}" --target zepbase_example_settings_translations)
    if(NOT EXISTS "${_build}/settings/data/translations/de_DE/settings.qm")
        message(FATAL_ERROR "the fallback lrelease made no settings.qm in ${_build}/settings/data")
    endif()
endfunction()

# A copy of lupdate/ against the current build's package: its notes_lupdate target
# updates the copy's .ts file from two sources and a data file; every text must be in
# it, the translations it had kept and the text that went away marked as vanished.
# Then the client is built, which compiles the .ts, and run.
function(check_lupdate)
    qt_configures(_qt)
    if(NOT _qt)
        return()
    endif()
    set(_source "${ROOT}/lupdate-${PACKAGE}-source")
    set(_build "${ROOT}/lupdate-${PACKAGE}")
    file(REMOVE_RECURSE "${_source}")
    file(COPY "${CMAKE_CURRENT_LIST_DIR}/lupdate/" DESTINATION "${_source}")
    configure_client("the lupdate client of ${PACKAGE}" "${_source}" "${_build}" OUTPUT _configured)
    if(NOT _configured MATCHES "zepbase: lupdate \\([^)]+\\): [^\n]+")
        message(FATAL_ERROR "the lupdate client did not say which lupdate it runs:\n${_configured}")
    endif()
    build_client("${_build}" --target notes_lupdate)
    file(READ "${_source}/translations/notes_de.ts" _ts)
    # Each text with what goes with it: its translation when it had one, its comment,
    # its plural forms, the location of a text of the data file.
    foreach(_text
            "<location filename=\"../texts.cpp\" line=\"7\"/>\n *<source>Account settings</source>\n *<translation>Kontoeinstellungen</translation>"
            "<source>Open</source>\n *<comment>verb</comment>"
            "<message numerus=\"yes\">\n *<location filename=\"../texts.cpp\" line=\"9\"/>\n *<source>%n note\\(s\\)</source>"
            "<message numerus=\"yes\">\n *<location filename=\"../texts.cpp\" line=\"1[34]\"/>\n *<source>%n folder\\(s\\)</source>\n *<comment>sidebar</comment>"
            "<location filename=\"../data/defaults.txt:title\"/>\n *<source>Data text</source>\n *<translation>Datentext</translation>"
            "<location filename=\"../data/defaults.txt:menu.close\"/>\n *<source>Close</source>\n *<comment>menu</comment>"
            "<location filename=\"../data/defaults.txt:menu.items\"/>\n *<source>%n item\\(s\\) left</source>"
            "<source>Gone</source>\n *<translation type=\"vanished\">Weg</translation>")
        if(NOT _ts MATCHES "${_text}")
            message(FATAL_ERROR "${PACKAGE}: notes_lupdate left no '${_text}' in the .ts file:\n${_ts}")
        endif()
    endforeach()
    if(_ts MATCHES "Kim Lee|<source>[^<]*</source>\n *<comment>[^<]*</comment>\n *<comment>")
        message(FATAL_ERROR "${PACKAGE}: notes_lupdate wrote more than the translatable texts:\n${_ts}")
    endif()

    build_client("${_build}")
    find_client_executable("${_build}" notes _exe)
    run("running the lupdate client of ${PACKAGE}" COMMAND ${CLEAN_ENV} "${_exe}" OUTPUT _shown)
    if(NOT _shown STREQUAL "installed locales: de\nKontoeinstellungen | Datentext\n")
        message(FATAL_ERROR "the lupdate client of ${PACKAGE} showed:\n${_shown}")
    endif()
    check_loads("${_exe}" OWN)
endfunction()

if(NOT BUILDS AND NOT STEP STREQUAL "cleanup")
    message(FATAL_ERROR "no BUILDS given")
endif()

if(STEP STREQUAL "setup")
    file(REMOVE_RECURSE "${ROOT}")
    file(MAKE_DIRECTORY "${ROOT}")
    set(_manifests)
    foreach(_dir IN LISTS BUILDS)
        load_build("${_dir}")
        run("cmake --install ${BUILD_DIR}"
            COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --config "${BUILD_CONFIG}")
        file(STRINGS "${BUILD_DIR}/install_manifest.txt" _installed)
        set(_manifest_${PACKAGE} "${_installed}")
        list(APPEND _manifests ${PACKAGE})

        set(_required
            ${INCLUDEDIR}/zepbase/ZEPBase.h ${INCLUDEDIR}/zepbase/zepbase_export.h include/orvoutil/orvoutil.h
            ${LIBDIR}/lib${PACKAGE}.so ${LIBDIR}/lib${PACKAGE}.so.${SOVERSION} ${LIBDIR}/liborvoutil.so
            ${LIBDIR}/cmake/${PACKAGE}/${PACKAGE}Config.cmake ${LIBDIR}/cmake/${PACKAGE}/${PACKAGE}ConfigVersion.cmake
            ${LIBDIR}/cmake/${PACKAGE}/${PACKAGE}Targets.cmake ${LIBDIR}/cmake/${PACKAGE}/ZEPBaseAddTranslations.cmake
            ${LIBDIR}/cmake/orvoutil/orvoutilTargets.cmake ${LIBDIR}/pkgconfig/${PACKAGE}.pc)
        list(APPEND _required ${LIBDIR}/cmake/${PACKAGE}/ZEPBaseAddSettings.cmake)
        if(TOOL)
            list(APPEND _required ${BINDIR}/${TOOL})
        endif()
        if(SETTINGSC)
            list(APPEND _required ${BINDIR}/${SETTINGSC})
        endif()
        if(QML_LIBRARY)
            list(APPEND _required ${LIBDIR}/lib${QML_LIBRARY}.so ${LIBDIR}/lib${QML_LIBRARY}.so.${SOVERSION}
                 ${LIBDIR}/cmake/${PACKAGE}/${PACKAGE}-qmlTargets.cmake
                 ${INCLUDEDIR}/zepbase/ZEPSettingsPropertyMap.h ${INCLUDEDIR}/zepbase/zepbase_qml_export.h)
        endif()
        foreach(_file IN LISTS _required)
            if(NOT "${PREFIX}/${_file}" IN_LIST _installed)
                string(REPLACE ";" "\n" _list "${_installed}")
                message(FATAL_ERROR "${PACKAGE} does not install ${_file}; it installs:\n${_list}")
            endif()
        endforeach()
        foreach(_file IN LISTS _installed)
            get_filename_component(_name "${_file}" NAME)
            if(_name MATCHES "^tst_|gtest|gmock|testsupport|logcapture|counter_child|header_check|consumer")
                message(FATAL_ERROR "${PACKAGE} installs a test file: ${_file}")
            endif()
            # Package files must not point back into the trees the package was made from.
            if(_file MATCHES "\\.(cmake|pc)$")
                file(READ "${_file}" _text)
                foreach(_tree "${BUILD_DIR}" "${SOURCE_DIR}")
                    string(FIND "${_text}" "${_tree}" _at)
                    if(NOT _at EQUAL -1)
                        message(FATAL_ERROR "${_file} refers to ${_tree}")
                    endif()
                endforeach()
            endif()
        endforeach()
        if(READELF)
            run("readelf -d" COMMAND "${READELF}" -d "${PREFIX}/${LIBDIR}/lib${PACKAGE}.so" OUTPUT _dynamic)
            if(NOT _dynamic MATCHES "Library soname: \\[lib${PACKAGE}\\.so\\.${SOVERSION}\\]")
                message(FATAL_ERROR "lib${PACKAGE}.so has not the soname lib${PACKAGE}.so.${SOVERSION}:\n${_dynamic}")
            endif()
        endif()
    endforeach()

    # Side by side: no two builds install the same file, except the utility library's,
    # which does not depend on Qt and is the same for all.
    list(LENGTH _manifests _count)
    if(_count GREATER 1)
        math(EXPR _last "${_count} - 1")
        foreach(_i RANGE 0 ${_last})
            list(GET _manifests ${_i} _a)
            foreach(_j RANGE ${_i} ${_last})
                list(GET _manifests ${_j} _b)
                if(_j EQUAL _i)
                    continue()
                endif()
                foreach(_file IN LISTS _manifest_${_a})
                    if(_file IN_LIST _manifest_${_b} AND NOT _file MATCHES "/(orvoutil|liborvoutil\\.so[.0-9]*)(/|$)")
                        message(FATAL_ERROR "${_a} and ${_b} both install ${_file}")
                    endif()
                endforeach()
            endforeach()
        endforeach()
    endif()

    # Loaded after every build is in place, so that one build's files cannot mask
    # another's.
    foreach(_dir IN LISTS BUILDS)
        load_build("${_dir}")
        check_loads("${PREFIX}/${LIBDIR}/lib${PACKAGE}.so")
        # The tool links the library's internals statically: it must load no other
        # build's zepbase library and its own Qt, and needs no zepbase library of its own.
        if(TOOL)
            check_loads("${PREFIX}/${BINDIR}/${TOOL}")
        endif()
        if(SETTINGSC)
            check_loads("${PREFIX}/${BINDIR}/${SETTINGSC}")
        endif()
        if(QML_LIBRARY)
            check_loads("${PREFIX}/${LIBDIR}/lib${QML_LIBRARY}.so" OWN)
        endif()
    endforeach()

elseif(STEP MATCHES "^(cmake_package|pkg_config|example|lupdate)$")
    set(_packages)
    foreach(_dir IN LISTS BUILDS)
        load_build("${_dir}")
        cmake_language(CALL check_${STEP})
        list(APPEND _packages ${PACKAGE})
    endforeach()
    # The Qt 5 package first, then the Qt 6 one: zepbase::zepbase is Qt 5's.
    if(STEP STREQUAL "cmake_package" AND "zepbase" IN_LIST _packages AND "zepbase-qt6" IN_LIST _packages)
        configure_client("both packages in one project" "${CMAKE_CURRENT_LIST_DIR}/settings-consumer"
            "${ROOT}/settings-consumer-both" OUTPUT _configured -DZEPBASE_CONSUMER_BOTH=ON)
        if(NOT _configured MATCHES "zepbase::zepbase is the Qt 5 library beside zepbase::zepbase-qt6")
            message(FATAL_ERROR "both packages in one project:\n${_configured}")
        endif()
    endif()

elseif(STEP STREQUAL "cleanup")
    file(REMOVE_RECURSE "${ROOT}")

else()
    message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
