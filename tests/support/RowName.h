// Names for the rows of a parameterised gtest (header-only): pass `rowName` as the
// last argument of INSTANTIATE_TEST_SUITE_P.

#ifndef ZEPBASE_TESTS_ROWNAME_H
#define ZEPBASE_TESTS_ROWNAME_H

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

// A row's own `name` member; a row that is a plain integer is named by its value,
// with "minus" for the sign, since test names take only letters, digits and '_'.
struct RowName
{
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        if constexpr (std::is_integral_v<Row>) {
            const std::string number = std::to_string(info.param);
            return number[0] == '-' ? "minus" + number.substr(1) : number;
        } else {
            return std::string(info.param.name);
        }
    }
};

inline constexpr RowName rowName{};

#endif // ZEPBASE_TESTS_ROWNAME_H
