# Included by each test directory: one gtest executable per tst_*.cpp file, named
# after the file. A directory may set ZEPBASE_TEST_ENV, ZEPBASE_TEST_LIBS and
# ZEPBASE_TEST_DEPENDS in a local.cmake that is read first.
set(ZEPBASE_TEST_ENV "")
set(ZEPBASE_TEST_LIBS "")
set(ZEPBASE_TEST_DEPENDS "")
include("${CMAKE_CURRENT_SOURCE_DIR}/local.cmake" OPTIONAL)
file(GLOB _zepbase_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
foreach(_src IN LISTS _zepbase_tests)
    get_filename_component(_name "${_src}" NAME_WE)
    zepbase_add_test(${_name} SOURCES "${_src}" LIBS ${ZEPBASE_TEST_LIBS} ENVIRONMENT "${ZEPBASE_TEST_ENV}")
    if(ZEPBASE_TEST_DEPENDS)
        add_dependencies(${_name} ${ZEPBASE_TEST_DEPENDS})
    endif()
endforeach()
