# Translation files for the localization tests, compiled from .ts sources into
# <build>/tests/localization/data/translations/<locale>/, which is where the utility
# library looks for them when ORVOUTIL_DATA_DIR is the data directory.
set(_zepbase_l10n_data "${CMAKE_CURRENT_BINARY_DIR}/data")
set(_zepbase_l10n_targets)
foreach(_locale de_DE fr_FR)
    zepbase_compile_translations(TARGET zepbase_test_translations_${_locale}
        DESTINATION "${_zepbase_l10n_data}/translations/${_locale}"
        SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/translations/${_locale}/app.ts")
    list(APPEND _zepbase_l10n_targets zepbase_test_translations_${_locale})
endforeach()

set(ZEPBASE_TEST_ENV "ORVOUTIL_DATA_DIR=${_zepbase_l10n_data}")
set(ZEPBASE_TEST_DEPENDS ${_zepbase_l10n_targets})
