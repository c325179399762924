# zepbase_add_translations(TARGET <target> TS_FILES <file.ts>... OUTPUT_DIRECTORY <root>
#                          [LOCALE <locale>] [QM_FILES <variable>])
#
# Compiles Qt translation sources into the layout that ZEPTranslatorCache reads,
# <root>/translations/<locale>/<name>.qm, when <target> is built: point
# ORVOUTIL_DATA_DIR at <root> (or install the files below the product's data
# location) and ask the cache for <name>.
#
#   TARGET            an existing target of the project; it depends on the .qm files
#   TS_FILES          the .ts sources, relative to the current source directory or absolute
#   OUTPUT_DIRECTORY  <root>, relative to the current binary directory or absolute
#   LOCALE            the locale of every file; by default each file's own
#                     <TS language="..."> attribute
#   QM_FILES          a variable that receives the paths of the .qm files, to install them
#
# <name> is the file name of the source without ".ts" and without a trailing
# "_<locale>", so that settings.ts and settings_de_DE.ts both give settings.qm.
#
# lrelease is found as Qt's own translation functions find it, through the
# Qt<major>LinguistTools package (Qt<major>::lrelease). Without that package the
# lrelease in Qt's own tool directory is used (QT6_INSTALL_BINS, or where Qt 5's qmake
# is), then lrelease-qt<major> or lrelease on PATH; ZEPBASE_LRELEASE_EXECUTABLE names
# one explicitly.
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

# Sets <out> to what a custom command runs as lrelease: the Qt<major>::lrelease target
# or a program path. Says once per configure run which one it is.
function(_zepbase_find_lrelease out)
    get_property(_major GLOBAL PROPERTY ZEPBASE_TRANSLATIONS_QT_MAJOR)
    set(_how "")
    if(ZEPBASE_LRELEASE_EXECUTABLE)
        set(_lrelease "${ZEPBASE_LRELEASE_EXECUTABLE}")
        set(_how "ZEPBASE_LRELEASE_EXECUTABLE")
    else()
        # Imported targets belong to the directory that found them: look again here.
        if(NOT TARGET Qt${_major}::lrelease)
            find_package(Qt${_major}LinguistTools QUIET)
        endif()
        if(TARGET Qt${_major}::lrelease)
            set(_lrelease Qt${_major}::lrelease)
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
            find_program(ZEPBASE_LRELEASE_FALLBACK NAMES lrelease HINTS ${_hints} NO_DEFAULT_PATH)
            find_program(ZEPBASE_LRELEASE_FALLBACK NAMES lrelease-qt${_major} lrelease)
            mark_as_advanced(ZEPBASE_LRELEASE_FALLBACK)
            if(NOT ZEPBASE_LRELEASE_FALLBACK)
                message(FATAL_ERROR "zepbase_add_translations: no lrelease found. Install Qt's linguist tools "
                                    "(the Qt${_major}LinguistTools package) or set ZEPBASE_LRELEASE_EXECUTABLE.")
            endif()
            set(_lrelease "${ZEPBASE_LRELEASE_FALLBACK}")
            set(_how "fallback")
        endif()
    endif()
    get_property(_said GLOBAL PROPERTY _ZEPBASE_LRELEASE_SAID)
    if(NOT _said)
        if(TARGET "${_lrelease}")
            _zepbase_imported_location(${_lrelease} _shown)
        else()
            set(_shown "${_lrelease}")
        endif()
        message(STATUS "zepbase: lrelease (${_how}): ${_shown}")
        set_property(GLOBAL PROPERTY _ZEPBASE_LRELEASE_SAID TRUE)
    endif()
    set(${out} "${_lrelease}" PARENT_SCOPE)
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
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;OUTPUT_DIRECTORY;LOCALE;QM_FILES" "TS_FILES")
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
    _zepbase_find_lrelease(_lrelease)

    set(_outputs)
    foreach(_ts IN LISTS ARG_TS_FILES)
        get_filename_component(_ts "${_ts}" ABSOLUTE)
        if(NOT EXISTS "${_ts}")
            message(FATAL_ERROR "zepbase_add_translations: ${_ts} does not exist")
        endif()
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
endfunction()
