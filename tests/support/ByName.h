#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testwave {

// Names each case of a table after its `name` field.
struct ByName {
    template <class T>
    std::string operator()(const testing::TestParamInfo<T>& p) const {
        return p.param.name;
    }
};

}  // namespace testwave
