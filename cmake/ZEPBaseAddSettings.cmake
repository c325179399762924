# zepbase_add_settings(TARGET <target> SCHEMA <file.json> [CLASS <Name>] [QML])
#
# Generates the typed settings class that a JSON schema describes (docs/schema.md)
# when <target> is built, and adds it to the target: its sources include "<Name>.h".
# The class is a QObject over ZEPSettings, moc'd here, whether or not the target uses
# AUTOMOC; the target links zepbase (and, with QML, Qt Qml) as it does for any use of it.
#
#   TARGET  an existing target of the project
#   SCHEMA  the schema, relative to the current source directory or absolute
#   CLASS   the class's name, in place of the schema's "class"
#   QML     the class also registers itself with a QML engine, as a singleton or a
#           context property
#
# A problem in the schema stops the build with the file, the entry and what is wrong.
# Without CLASS the class's name is read from the schema when CMake runs (CMake 3.19).
#
# Included by the zepbase package files, which set ZEPBASE_QT_MAJOR and
# ZEPBASE_SETTINGS_COMPILER (the compiler's target) first. A project that loads both
# the Qt 5 and the Qt 6 package gets the function of the one it loads first.

include_guard(GLOBAL)

get_property(_zepbase_settings_set GLOBAL PROPERTY ZEPBASE_SETTINGS_QT_MAJOR SET)
if(NOT _zepbase_settings_set)
    if(NOT ZEPBASE_QT_MAJOR MATCHES "^[56]$")
        message(FATAL_ERROR "zepbase_add_settings: set ZEPBASE_QT_MAJOR (5 or 6) before including this file")
    endif()
    set_property(GLOBAL PROPERTY ZEPBASE_SETTINGS_QT_MAJOR "${ZEPBASE_QT_MAJOR}")
    set_property(GLOBAL PROPERTY ZEPBASE_SETTINGS_COMPILER "${ZEPBASE_SETTINGS_COMPILER}")
endif()
unset(_zepbase_settings_set)

function(zepbase_add_settings)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "QML" "TARGET;SCHEMA;CLASS" "")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zepbase_add_settings: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_TARGET OR NOT TARGET "${ARG_TARGET}")
        message(FATAL_ERROR "zepbase_add_settings: TARGET must name an existing target, not '${ARG_TARGET}'")
    endif()
    if(NOT ARG_SCHEMA)
        message(FATAL_ERROR "zepbase_add_settings: no SCHEMA given")
    endif()
    get_filename_component(_schema "${ARG_SCHEMA}" ABSOLUTE)
    if(NOT EXISTS "${_schema}")
        message(FATAL_ERROR "zepbase_add_settings: ${_schema} does not exist")
    endif()
    get_property(_compiler GLOBAL PROPERTY ZEPBASE_SETTINGS_COMPILER)
    get_property(_major GLOBAL PROPERTY ZEPBASE_SETTINGS_QT_MAJOR)
    if(NOT _compiler)
        message(FATAL_ERROR "zepbase_add_settings: there is no zepbase-settingsc in this build "
                            "(ZEPBASE_BUILD_TOOLS is OFF)")
    endif()

    # The output files are named after the class, which CMake must know before the
    # compiler runs.
    set(_class "${ARG_CLASS}")
    if(NOT _class)
        if(CMAKE_VERSION VERSION_LESS 3.19)
            message(FATAL_ERROR "zepbase_add_settings: reading the class's name from ${_schema} needs CMake 3.19; "
                                "pass CLASS")
        endif()
        file(READ "${_schema}" _json)
        string(JSON _class ERROR_VARIABLE _error GET "${_json}" class)
        if(_error)
            message(FATAL_ERROR "zepbase_add_settings: ${_schema}: no \"class\" to name the generated files "
                                "after (${_error}); give the schema one or pass CLASS")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_schema}")
    endif()
    if(NOT _class MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "zepbase_add_settings: ${_schema}: the class's name '${_class}' is no C++ identifier")
    endif()

    set(_dir "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_settings")
    set(_header "${_dir}/${_class}.h")
    set(_source "${_dir}/${_class}.cpp")
    set(_moc "${_dir}/moc_${_class}.cpp")
    get_property(_done TARGET "${ARG_TARGET}" PROPERTY ZEPBASE_SETTINGS_CLASSES)
    if(_class IN_LIST _done)
        message(FATAL_ERROR "zepbase_add_settings: ${ARG_TARGET} has a settings class ${_class} already")
    endif()
    set_property(TARGET "${ARG_TARGET}" APPEND PROPERTY ZEPBASE_SETTINGS_CLASSES "${_class}")

    set(_options --class "${_class}")
    if(ARG_QML)
        list(APPEND _options --qml)
    endif()
    add_custom_command(OUTPUT "${_header}" "${_source}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${_dir}"
        COMMAND "$<TARGET_FILE:${_compiler}>" ${_options} --header "${_header}" --source "${_source}" "${_schema}"
        DEPENDS "${_schema}" "${_compiler}"
        COMMENT "zepbase-settingsc ${ARG_SCHEMA}"
        VERBATIM)

    # moc is run here rather than by AUTOMOC, which the target may not use.
    if(NOT TARGET Qt${_major}::moc)
        find_package(Qt${_major} REQUIRED COMPONENTS Core)
    endif()
    add_custom_command(OUTPUT "${_moc}"
        COMMAND "$<TARGET_FILE:Qt${_major}::moc>" "${_header}" -o "${_moc}"
        DEPENDS "${_header}" Qt${_major}::moc
        COMMENT "moc ${_class}.h"
        VERBATIM)
    set_source_files_properties("${_header}" "${_source}" "${_moc}" PROPERTIES
        GENERATED TRUE SKIP_AUTOMOC TRUE SKIP_AUTOUIC TRUE)
    target_sources("${ARG_TARGET}" PRIVATE "${_header}" "${_source}" "${_moc}")
    target_include_directories("${ARG_TARGET}" PUBLIC "$<BUILD_INTERFACE:${_dir}>")
endfunction()
