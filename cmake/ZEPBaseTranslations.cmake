# zepbase_compile_translations(TARGET <name> DESTINATION <dir> SOURCES <file.ts>...)
# Compiles .ts sources with lrelease at build time into <dir>/<basename>.qm and adds
# a target <name> that builds them. The .qm files are never kept in the repository.

set(_zepbase_lrelease_hints)
if(ZEPBASE_QT_MAJOR STREQUAL "6")
    if(TARGET Qt6::lrelease)
        get_target_property(ZEPBASE_LRELEASE Qt6::lrelease IMPORTED_LOCATION)
    endif()
    list(APPEND _zepbase_lrelease_hints /usr/lib/qt6/bin)
else()
    list(APPEND _zepbase_lrelease_hints /usr/lib/qt5/bin /usr/lib/x86_64-linux-gnu/qt5/bin)
endif()
if(NOT ZEPBASE_LRELEASE)
    find_program(ZEPBASE_LRELEASE NAMES lrelease lrelease-qt${ZEPBASE_QT_MAJOR}
                 HINTS ${_zepbase_lrelease_hints} NO_DEFAULT_PATH)
    find_program(ZEPBASE_LRELEASE NAMES lrelease lrelease-qt${ZEPBASE_QT_MAJOR})
endif()

function(zepbase_compile_translations)
    cmake_parse_arguments(ARG "" "TARGET;DESTINATION" "SOURCES" ${ARGN})
    if(NOT ZEPBASE_LRELEASE)
        message(FATAL_ERROR "lrelease not found: install the Qt linguist tools")
    endif()
    set(_outputs)
    foreach(_ts IN LISTS ARG_SOURCES)
        get_filename_component(_abs "${_ts}" ABSOLUTE)
        get_filename_component(_base "${_ts}" NAME_WE)
        set(_qm "${ARG_DESTINATION}/${_base}.qm")
        add_custom_command(OUTPUT "${_qm}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${ARG_DESTINATION}"
            COMMAND "${ZEPBASE_LRELEASE}" -silent "${_abs}" -qm "${_qm}"
            DEPENDS "${_abs}"
            COMMENT "lrelease ${_ts}"
            VERBATIM)
        list(APPEND _outputs "${_qm}")
    endforeach()
    add_custom_target(${ARG_TARGET} ALL DEPENDS ${_outputs})
endfunction()
