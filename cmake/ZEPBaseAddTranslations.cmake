# zepbase_add_translations(TARGET <target> TS_FILES <file.ts>... OUTPUT_DIRECTORY <root>
#                          [LOCALE <locale>] [QM_FILES <variable>]
#                          [LUPDATE_SOURCES <file>...] [DATA_FILES <file>...])
#
# Compiles Qt translation sources into the layout that ZEPTranslatorCache reads,
# <root>/translations/<locale>/<name>.qm, when <target> is built: give the cache <root>
# (ZEPTranslatorCache::setDataRoot, or ORVOUTIL_DATA_DIR, or install the files below
# the product's data location) and ask it for <name>.
#
#   TARGET            an existing target of the project; it depends on the .qm files
#   TS_FILES          the .ts sources, relative to the current source directory or absolute
#   OUTPUT_DIRECTORY  <root>, relative to the current binary directory or absolute
#   LOCALE            the locale of every file; by default each file's own
#                     <TS language="..."> attribute
#   QM_FILES          a variable that receives the paths of the .qm files, to install them
#   LUPDATE_SOURCES   sources for lupdate: with these or DATA_FILES, a target
#                     <target>_lupdate updates the TS_FILES in place from them
#   DATA_FILES        dictionary texts whose translatable values go into the TS_FILES too
#
# <name> is the file name of the source without ".ts" and without a trailing
# "_<locale>", so that settings.ts and settings_de_DE.ts both give settings.qm.
#
# <target>_lupdate runs lupdate on LUPDATE_SOURCES with ZEP_TRANSLATABLE,
# ZEP_TRANSLATABLE3, ZEP_TRANSLATABLE_N and ZEP_TRANSLATABLE_N3 taken for Qt's
# QT_TRANSLATE_NOOP markers (-tr-function-alias). The DATA_FILES are first written
# into one .ts file of the build tree by `zepdump ts`, which lupdate then reads as one
# more source: their texts are merged like the code's, translations kept, texts that
# went away marked as vanished. The target is never built by default: it changes
# files of the source tree. Without lupdate or zepdump the project still configures
# and builds; the target then says what it did not find and fails.
#
# The Qt tools are found as Qt's own translation functions find them, through the
# Qt<major>LinguistTools package (Qt<major>::lrelease, Qt<major>::lupdate). Without
# that package the tool in Qt's own tool directory is used (QT6_INSTALL_BINS, or where
# Qt 5's qmake is), then <tool>-qt<major> or <tool> on PATH;
# ZEPBASE_LRELEASE_EXECUTABLE and ZEPBASE_LUPDATE_EXECUTABLE name one explicitly.
# zepdump is the package's own (zepdump-qt6 for Qt 6), or the zepdump target inside
# the library's tree; ZEPBASE_ZEPDUMP_EXECUTABLE names one explicitly.
#
# Included by the zepbase package files, which set ZEPBASE_QT_MAJOR first.

include_guard(GLOBAL)

get_property(_zepbase_translations_qt GLOBAL PROPERTY ZEPBASE_TRANSLATIONS_QT_MAJOR)
if(NOT _zepbase_translations_qt)
    if(NOT ZEPBASE_QT_MAJOR MATCHES "^[56]$")
        message(FATAL_ERROR "zepbase_add_translations: set ZEPBASE_QT_MAJOR (5 or 6) before including this file")
    endif()
    set_property(GLOBAL PROPERTY ZEPBASE_TRANSLATIONS_QT_MAJOR "${ZEPBASE_QT_MAJOR}")
endif()
unset(_zepbase_translations_qt)
# Where this file is, and the prefix of the package that included it, for the tool
# installed beside the package: inside functions these name the caller's.
set_property(GLOBAL PROPERTY _ZEPBASE_TRANSLATIONS_LIST_DIR "${CMAKE_CURRENT_LIST_DIR}")
if(PACKAGE_PREFIX_DIR)
    set_property(GLOBAL PROPERTY _ZEPBASE_TRANSLATIONS_PREFIX "${PACKAGE_PREFIX_DIR}")
endif()

# The file of an imported executable, whichever configuration it was imported for.
function(_zepbase_imported_location target out)
    get_target_property(_location ${target} IMPORTED_LOCATION)
    if(NOT _location)
        get_target_property(_configs ${target} IMPORTED_CONFIGURATIONS)
        foreach(_config IN LISTS _configs)
            get_target_property(_location ${target} IMPORTED_LOCATION_${_config})
            if(_location)
                break()
            endif()
        endforeach()
    endif()
    if(NOT _location)
        set(_location "")
    endif()
    set(${out} "${_location}" PARENT_SCOPE)
endfunction()

# Sets <out> to what a custom command runs as the Qt tool <tool> (lrelease, lupdate,
# lconvert): the Qt<major>::<tool> target or a program path. Says once per configure
# run which one it is. A tool that is not found stops the configuration, or with
# OPTIONAL gives an empty <out>.
function(_zepbase_find_linguist_tool tool out)
    get_property(_major GLOBAL PROPERTY ZEPBASE_TRANSLATIONS_QT_MAJOR)
    string(TOUPPER "${tool}" _upper)
    set(_how "")
    if(ZEPBASE_${_upper}_EXECUTABLE)
        set(_program "${ZEPBASE_${_upper}_EXECUTABLE}")
        set(_how "ZEPBASE_${_upper}_EXECUTABLE")
    else()
        # Imported targets belong to the directory that found them: look again here.
        if(NOT TARGET Qt${_major}::${tool})
            find_package(Qt${_major}LinguistTools QUIET)
        endif()
        if(TARGET Qt${_major}::${tool})
            set(_program Qt${_major}::${tool})
            set(_how "Qt${_major}LinguistTools")
        else()
            # Qt's own tool directory: Qt 6 names it; for Qt 5 it is where qmake is.
            set(_hints)
            if(QT${_major}_INSTALL_PREFIX AND QT${_major}_INSTALL_BINS)
                list(APPEND _hints "${QT${_major}_INSTALL_PREFIX}/${QT${_major}_INSTALL_BINS}")
            endif()
            if(TARGET Qt${_major}::qmake)
                _zepbase_imported_location(Qt${_major}::qmake _qmake)
                if(_qmake)
                    get_filename_component(_qt_bin "${_qmake}" DIRECTORY)
                    list(APPEND _hints "${_qt_bin}")
                endif()
            endif()
            find_program(ZEPBASE_${_upper}_FALLBACK NAMES ${tool} HINTS ${_hints} NO_DEFAULT_PATH)
            find_program(ZEPBASE_${_upper}_FALLBACK NAMES ${tool}-qt${_major} ${tool})
            mark_as_advanced(ZEPBASE_${_upper}_FALLBACK)
            if(NOT ZEPBASE_${_upper}_FALLBACK)
                if("OPTIONAL" IN_LIST ARGN)
                    set(${out} "" PARENT_SCOPE)
                    return()
                endif()
                message(FATAL_ERROR "zepbase_add_translations: no ${tool} found. Install Qt's linguist tools "
                                    "(the Qt${_major}LinguistTools package) or set ZEPBASE_${_upper}_EXECUTABLE.")
            endif()
            set(_program "${ZEPBASE_${_upper}_FALLBACK}")
            set(_how "fallback")
        endif()
    endif()
    get_property(_said GLOBAL PROPERTY _ZEPBASE_${_upper}_SAID)
    if(NOT _said)
        if(TARGET "${_program}")
            _zepbase_imported_location(${_program} _shown)
        else()
            set(_shown "${_program}")
        endif()
        message(STATUS "zepbase: ${tool} (${_how}): ${_shown}")
        set_property(GLOBAL PROPERTY _ZEPBASE_${_upper}_SAID TRUE)
    endif()
    set(${out} "${_program}" PARENT_SCOPE)
endfunction()

# Sets <out> to the zepdump that writes the .ts file of the data files: the target of
# the library's own tree, else the tool installed with the package that included this
# file, else one on PATH; empty when there is none.
function(_zepbase_find_zepdump out)
    get_property(_major GLOBAL PROPERTY ZEPBASE_TRANSLATIONS_QT_MAJOR)
    set(_name zepdump)
    if(_major STREQUAL "6")
        set(_name zepdump-qt6)
    endif()
    if(ZEPBASE_ZEPDUMP_EXECUTABLE)
        set(${out} "${ZEPBASE_ZEPDUMP_EXECUTABLE}" PARENT_SCOPE)
        return()
    endif()
    if(TARGET zepdump)
        set(${out} zepdump PARENT_SCOPE)
        return()
    endif()
    # <prefix>/<libdir>/cmake/<package>/ holds this file; <libdir> may be one or two
    # levels deep (lib, lib/x86_64-linux-gnu).
    get_property(_prefix GLOBAL PROPERTY _ZEPBASE_TRANSLATIONS_PREFIX)
    get_property(_dir GLOBAL PROPERTY _ZEPBASE_TRANSLATIONS_LIST_DIR)
    set(_hints)
    if(_prefix)
        list(APPEND _hints "${_prefix}/bin")
    endif()
    list(APPEND _hints "${_dir}/../../../bin" "${_dir}/../../../../bin")
    find_program(ZEPBASE_ZEPDUMP_FOUND NAMES ${_name} HINTS ${_hints} NO_DEFAULT_PATH)
    find_program(ZEPBASE_ZEPDUMP_FOUND NAMES ${_name})
    mark_as_advanced(ZEPBASE_ZEPDUMP_FOUND)
    if(ZEPBASE_ZEPDUMP_FOUND)
        set(${out} "${ZEPBASE_ZEPDUMP_FOUND}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

# The locale a .ts file declares in its <TS language="..."> element, or "" when none.
function(_zepbase_ts_locale ts out)
    file(READ "${ts}" _head LIMIT 4096)
    set(_locale "")
    if(_head MATCHES "<TS[ \t\r\n][^>]*language=\"([^\"]*)\"")
        set(_locale "${CMAKE_MATCH_1}")
    endif()
    set(${out} "${_locale}" PARENT_SCOPE)
endfunction()

# Adds the custom command that compiles <ts> into <qm> with <lrelease>.
function(_zepbase_add_qm_command lrelease ts qm)
    get_filename_component(_dir "${qm}" DIRECTORY)
    add_custom_command(OUTPUT "${qm}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${_dir}"
        COMMAND ${lrelease} -silent "${ts}" -qm "${qm}"
        DEPENDS "${ts}"
        COMMENT "lrelease ${ts}"
        VERBATIM)
endfunction()

function(zepbase_add_translations)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;OUTPUT_DIRECTORY;LOCALE;QM_FILES"
                          "TS_FILES;LUPDATE_SOURCES;DATA_FILES")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zepbase_add_translations: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_TARGET OR NOT TARGET "${ARG_TARGET}")
        message(FATAL_ERROR "zepbase_add_translations: TARGET must name an existing target, not '${ARG_TARGET}'")
    endif()
    if(NOT ARG_TS_FILES)
        message(FATAL_ERROR "zepbase_add_translations: no TS_FILES given")
    endif()
    if(NOT ARG_OUTPUT_DIRECTORY)
        message(FATAL_ERROR "zepbase_add_translations: no OUTPUT_DIRECTORY given")
    endif()
    get_filename_component(_root "${ARG_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    _zepbase_find_linguist_tool(lrelease _lrelease)

    set(_outputs)
    set(_ts_files)
    foreach(_ts IN LISTS ARG_TS_FILES)
        get_filename_component(_ts "${_ts}" ABSOLUTE)
        if(NOT EXISTS "${_ts}")
            message(FATAL_ERROR "zepbase_add_translations: ${_ts} does not exist")
        endif()
        list(APPEND _ts_files "${_ts}")
        set(_locale "${ARG_LOCALE}")
        if(NOT _locale)
            _zepbase_ts_locale("${_ts}" _locale)
            # A change of the declared language moves the output: read it again then.
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_ts}")
        endif()
        # The locale becomes a directory name: no separators, no "..".
        if(NOT _locale MATCHES "^[A-Za-z0-9_@-]+$")
            message(FATAL_ERROR "zepbase_add_translations: ${_ts}: no usable locale ('${_locale}'); "
                                "give the file a <TS language=\"...\"> attribute or pass LOCALE")
        endif()
        get_filename_component(_name "${_ts}" NAME_WLE)
        string(LENGTH "_${_locale}" _suffix_length)
        string(LENGTH "${_name}" _name_length)
        if(_name_length GREATER _suffix_length)
            math(EXPR _stem_length "${_name_length} - ${_suffix_length}")
            string(SUBSTRING "${_name}" ${_stem_length} -1 _tail)
            if(_tail STREQUAL "_${_locale}")
                string(SUBSTRING "${_name}" 0 ${_stem_length} _name)
            endif()
        endif()
        set(_qm "${_root}/translations/${_locale}/${_name}.qm")
        if(_qm IN_LIST _outputs)
            message(FATAL_ERROR "zepbase_add_translations: two sources give ${_qm}")
        endif()
        _zepbase_add_qm_command("${_lrelease}" "${_ts}" "${_qm}")
        list(APPEND _outputs "${_qm}")
    endforeach()

    # One custom target per call, so that a target may call this more than once.
    set(_custom "${ARG_TARGET}_translations")
    set(_n 1)
    while(TARGET "${_custom}")
        math(EXPR _n "${_n} + 1")
        set(_custom "${ARG_TARGET}_translations_${_n}")
    endwhile()
    add_custom_target(${_custom} DEPENDS ${_outputs})
    add_dependencies(${ARG_TARGET} ${_custom})
    if(ARG_QM_FILES)
        set(${ARG_QM_FILES} "${_outputs}" PARENT_SCOPE)
    endif()

    if(ARG_LUPDATE_SOURCES OR ARG_DATA_FILES)
        set(_update "${ARG_TARGET}_lupdate")
        set(_n 1)
        while(TARGET "${_update}")
            math(EXPR _n "${_n} + 1")
            set(_update "${ARG_TARGET}_lupdate_${_n}")
        endwhile()
        _zepbase_add_lupdate_target(${_update} "${ARG_LUPDATE_SOURCES}" "${ARG_DATA_FILES}" "${_ts_files}")
    endif()
endfunction()

# Adds the target <name> that updates <ts_files> from <sources> and from the
# translatable values of <data_files> (see zepbase_add_translations). Without the
# tools it needs, the target says so and fails when it is run: a build that does not
# run it needs neither.
function(_zepbase_add_lupdate_target name sources data_files ts_files)
    _zepbase_find_linguist_tool(lupdate _lupdate OPTIONAL)
    set(_missing)
    if(NOT _lupdate)
        list(APPEND _missing "lupdate (Qt's linguist tools, or ZEPBASE_LUPDATE_EXECUTABLE)")
    endif()
    if(data_files)
        _zepbase_find_zepdump(_zepdump)
        if(NOT _zepdump)
            list(APPEND _missing "zepdump (the package's tools, or ZEPBASE_ZEPDUMP_EXECUTABLE)")
        endif()
    endif()
    if(_missing)
        string(JOIN " nor " _what ${_missing})
        message(STATUS "zepbase: ${name} cannot run here: found no ${_what}")
        add_custom_target(${name}
            COMMAND "${CMAKE_COMMAND}" -E echo "${name}: found no ${_what}"
            COMMAND "${CMAKE_COMMAND}" -E false
            VERBATIM)
        return()
    endif()
    set(_work "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    # lupdate reads its inputs from a list file, so that no command line grows with them.
    set(_inputs)
    foreach(_source IN LISTS sources)
        get_filename_component(_source "${_source}" ABSOLUTE)
        string(APPEND _inputs "${_source}\n")
    endforeach()
    set(_commands)
    set(_depends)
    if(data_files)
        if(TARGET "${_zepdump}")
            list(APPEND _depends "${_zepdump}")
            set(_zepdump "$<TARGET_FILE:${_zepdump}>")
        endif()
        set(_data)
        foreach(_file IN LISTS data_files)
            get_filename_component(_file "${_file}" ABSOLUTE)
            list(APPEND _data "${_file}")
        endforeach()
        set(_data_ts "${_work}/data.ts")
        list(APPEND _commands COMMAND "${_zepdump}" ts -o "${_data_ts}" ${_data})
        string(APPEND _inputs "${_data_ts}\n")
    endif()
    file(MAKE_DIRECTORY "${_work}")
    file(WRITE "${_work}/inputs.lst" "${_inputs}")
    set(_aliases "QT_TRANSLATE_NOOP+=ZEP_TRANSLATABLE,QT_TRANSLATE_NOOP3+=ZEP_TRANSLATABLE3")
    string(APPEND _aliases ",QT_TRANSLATE_N_NOOP+=ZEP_TRANSLATABLE_N,QT_TRANSLATE_N_NOOP3+=ZEP_TRANSLATABLE_N3")
    add_custom_target(${name}
        ${_commands}
        COMMAND ${_lupdate} -tr-function-alias "${_aliases}" "@${_work}/inputs.lst" -ts ${ts_files}
        WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
        COMMENT "lupdate ${ts_files}"
        VERBATIM)
    if(_depends)
        add_dependencies(${name} ${_depends})
    endif()
endfunction()
