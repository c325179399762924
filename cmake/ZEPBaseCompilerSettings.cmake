# Warning and sanitizer settings shared by every target of the project.

add_library(zepbase_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(zepbase_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
    if(ZEPBASE_WERROR)
        target_compile_options(zepbase_warnings INTERFACE -Werror)
    endif()
endif()

# ZEPBASE_SANITIZE_FLAGS is kept for programs built outside this tree against the
# sanitized library (the install check's clients), which need the same runtime.
if(ZEPBASE_SANITIZE STREQUAL "address")
    set(ZEPBASE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(ZEPBASE_SANITIZE STREQUAL "thread")
    set(ZEPBASE_SANITIZE_FLAGS -fsanitize=thread)
else()
    set(ZEPBASE_SANITIZE_FLAGS)
endif()
if(ZEPBASE_SANITIZE_FLAGS)
    add_compile_options(${ZEPBASE_SANITIZE_FLAGS} -fno-omit-frame-pointer)
    add_link_options(${ZEPBASE_SANITIZE_FLAGS})
elseif(NOT ZEPBASE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ZEPBASE_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Fuzzing: everything the fuzz targets link (the library, the utility library) gets
# libFuzzer's coverage instrumentation and address+undefined checks, so a finding
# anywhere below a target is caught where it happens. The targets themselves add
# -fsanitize=fuzzer (fuzz/CMakeLists.txt). Without clang there are no fuzz targets
# and nothing changes here.
if(ZEPBASE_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
