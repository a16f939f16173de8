#pragma once

#include "VectorTarget.h"

#include <gtest/gtest.h>
#include <string>

namespace skel::testing {

// Runs the kernels of one target while it lives, then those of the target before.
class UsingTarget {
public:
    explicit UsingTarget(VectorTarget target) : before_(ActiveVectorTarget()) {
        UseVectorTarget(target);
    }
    ~UsingTarget() { UseVectorTarget(before_); }
    UsingTarget(const UsingTarget&) = delete;
    UsingTarget& operator=(const UsingTarget&) = delete;

private:
    VectorTarget before_;
};

inline std::string TargetName(const ::testing::TestParamInfo<VectorTarget>& info) {
    return std::string(NameOf(info.param));
}

} // namespace skel::testing
