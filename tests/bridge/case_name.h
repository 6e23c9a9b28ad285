#pragma once

#include <gtest/gtest.h>

#include <string>

namespace cabinet::bridge {

// Names a parameterised case by its row's `name`, so its ctest name is the
// same in every build and can be picked with -R.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace cabinet::bridge
