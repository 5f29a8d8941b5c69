#pragma once

// A test suite whose tests share one private X display, started before the first test and
// stopped after the last.

#include <gtest/gtest.h>

#include <memory>

#include "support/xvfb.hpp"

namespace tarvo::test {

class XvfbSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<Xvfb>(); }
    static void TearDownTestSuite() { xvfb_.reset(); }
    void SetUp() override { ASSERT_TRUE(xvfb_ && xvfb_->ok()); }

    static Xvfb& xvfb() { return *xvfb_; }
    static const std::string& display() { return xvfb_->display(); }

private:
    static inline std::unique_ptr<Xvfb> xvfb_;
};

}  // namespace tarvo::test
