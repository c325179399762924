# CMake package (find_package(zepbase CONFIG) -> zepbase::zepbase) and pkg-config file.
include(CMakePackageConfigHelpers)

set(ZEPBASE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/zepbase")

install(EXPORT zepbaseTargets
    NAMESPACE zepbase::
    DESTINATION "${ZEPBASE_CMAKE_DIR}")

configure_package_config_file(
    "${PROJECT_SOURCE_DIR}/cmake/zepbaseConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/zepbaseConfig.cmake"
    INSTALL_DESTINATION "${ZEPBASE_CMAKE_DIR}")
write_basic_package_version_file(
    "${PROJECT_BINARY_DIR}/zepbaseConfigVersion.cmake"
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/zepbaseConfig.cmake"
    "${PROJECT_BINARY_DIR}/zepbaseConfigVersion.cmake"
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
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(ZEPBASE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
    set(ZEPBASE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(ZEPBASE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
    set(ZEPBASE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# A Qt 5 built with reduced relocations refuses code compiled without -fPIC. Its
# CMake target says so, its own .pc file does not; our headers include Qt's, so
# pass the flag on to pkg-config users.
set(ZEPBASE_PC_EXTRA_CFLAGS "")
get_target_property(_zepbase_qt_options ${ZEPBASE_QT_CORE} INTERFACE_COMPILE_OPTIONS)
if(_zepbase_qt_options AND "-fPIC" IN_LIST _zepbase_qt_options)
    set(ZEPBASE_PC_EXTRA_CFLAGS " -fPIC")
endif()
set(ZEPBASE_PC_QT_MODULE "${ZEPBASE_QT}Core")
configure_file("${PROJECT_SOURCE_DIR}/cmake/zepbase.pc.in" "${PROJECT_BINARY_DIR}/zepbase.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/zepbase.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
