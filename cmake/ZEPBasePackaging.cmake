# The installed package, under the names of this build (ZEPBASE_PACKAGE: zepbase for
# Qt 5, zepbase-qt6 for Qt 6):
#   <libdir>/cmake/<package>/   find_package(<package> CONFIG) -> zepbase::<package>,
#                               zepbase_add_translations() and zepbase_add_settings()
#                               (with the compiler zepbase::zepbase-settingsc<suffix>);
#                               the component Qml -> zepbase::zepbase-qml<suffix>; for
#                               Qt 6 the versionless zepbase::zepbase as well
#   <libdir>/cmake/orvoutil/    the utility library's target zepbase::orvoutil, shared by
#                               both builds and loaded by both packages
#   <libdir>/pkgconfig/<package>.pc
include(CMakePackageConfigHelpers)

set(ZEPBASE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/${ZEPBASE_PACKAGE}")
set(ZEPBASE_ORVOUTIL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/orvoutil")

install(EXPORT ${ZEPBASE_PACKAGE}Targets
    NAMESPACE zepbase::
    DESTINATION "${ZEPBASE_CMAKE_DIR}")
if(TARGET zepbase_qml)
    install(EXPORT ${ZEPBASE_PACKAGE}-qmlTargets
        NAMESPACE zepbase::
        DESTINATION "${ZEPBASE_CMAKE_DIR}")
endif()
install(EXPORT orvoutilTargets
    NAMESPACE zepbase::
    DESTINATION "${ZEPBASE_ORVOUTIL_CMAKE_DIR}")

configure_package_config_file(
    "${PROJECT_SOURCE_DIR}/cmake/zepbaseConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/${ZEPBASE_PACKAGE}Config.cmake"
    INSTALL_DESTINATION "${ZEPBASE_CMAKE_DIR}")
write_basic_package_version_file(
    "${PROJECT_BINARY_DIR}/${ZEPBASE_PACKAGE}ConfigVersion.cmake"
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/${ZEPBASE_PACKAGE}Config.cmake"
    "${PROJECT_BINARY_DIR}/${ZEPBASE_PACKAGE}ConfigVersion.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/ZEPBaseAddTranslations.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/ZEPBaseAddSettings.cmake"
    DESTINATION "${ZEPBASE_CMAKE_DIR}")

# The .pc file locates its prefix from its own directory, so that an install to
# another prefix (cmake --install --prefix P) or a moved tree still points at itself.
set(_zepbase_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${_zepbase_pc_dir}")
    set(ZEPBASE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH _zepbase_pc_up "/zepbase-prefix/${_zepbase_pc_dir}" "/zepbase-prefix")
    string(REGEX REPLACE "/$" "" _zepbase_pc_up "${_zepbase_pc_up}")
    set(ZEPBASE_PC_PREFIX "\${pcfiledir}/${_zepbase_pc_up}")
endif()
# <prefix>-relative unless absolute.
function(_zepbase_pc_path out path)
    if(IS_ABSOLUTE "${path}")
        set(${out} "${path}" PARENT_SCOPE)
    else()
        set(${out} "\${prefix}/${path}" PARENT_SCOPE)
    endif()
endfunction()
_zepbase_pc_path(ZEPBASE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
_zepbase_pc_path(ZEPBASE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
# The library's headers and, when they differ, the shared utility library's.
set(ZEPBASE_PC_CFLAGS "-I\${includedir}")
if(NOT ZEPBASE_INSTALL_INCLUDEDIR STREQUAL CMAKE_INSTALL_INCLUDEDIR)
    _zepbase_pc_path(_zepbase_pc_own_include "${ZEPBASE_INSTALL_INCLUDEDIR}")
    set(ZEPBASE_PC_CFLAGS "-I${_zepbase_pc_own_include} ${ZEPBASE_PC_CFLAGS}")
endif()
# A Qt built with reduced relocations refuses code compiled without -fPIC. Its
# CMake target says so, its own .pc file does not; our headers include Qt's, so
# pass the flag on to pkg-config users.
get_target_property(_zepbase_qt_options ${ZEPBASE_QT_CORE} INTERFACE_COMPILE_OPTIONS)
if(_zepbase_qt_options AND "-fPIC" IN_LIST _zepbase_qt_options)
    string(APPEND ZEPBASE_PC_CFLAGS " -fPIC")
endif()
set(ZEPBASE_PC_QT_MODULE "${ZEPBASE_QT}Core")
configure_file("${PROJECT_SOURCE_DIR}/cmake/zepbase.pc.in" "${PROJECT_BINARY_DIR}/${ZEPBASE_PACKAGE}.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/${ZEPBASE_PACKAGE}.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
