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
set(ZEPBASE_PC_QT_MODULE "${ZEPBASE_QT}Core")
configure_file("${PROJECT_SOURCE_DIR}/cmake/zepbase.pc.in" "${PROJECT_BINARY_DIR}/zepbase.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/zepbase.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
