# Translations inside this tree. zepbase_add_translations (ZEPBaseAddTranslations.cmake,
# installed with the package) is what the examples and the library's users call;
# zepbase_compile_translations serves the tests and benchmarks, which name the
# destination directory and the target themselves:
#
# zepbase_compile_translations(TARGET <name> DESTINATION <dir> SOURCES <file.ts>...)
# Compiles the sources at build time into <dir>/<basename>.qm and adds a target <name>
# that builds them. The .qm files are never kept in the repository.

include("${CMAKE_CURRENT_LIST_DIR}/ZEPBaseAddTranslations.cmake")

function(zepbase_compile_translations)
    cmake_parse_arguments(ARG "" "TARGET;DESTINATION" "SOURCES" ${ARGN})
    _zepbase_find_linguist_tool(lrelease _lrelease)
    set(_outputs)
    foreach(_ts IN LISTS ARG_SOURCES)
        get_filename_component(_abs "${_ts}" ABSOLUTE)
        get_filename_component(_base "${_ts}" NAME_WE)
        set(_qm "${ARG_DESTINATION}/${_base}.qm")
        _zepbase_add_qm_command("${_lrelease}" "${_abs}" "${_qm}")
        list(APPEND _outputs "${_qm}")
    endforeach()
    add_custom_target(${ARG_TARGET} ALL DEPENDS ${_outputs})
endfunction()
