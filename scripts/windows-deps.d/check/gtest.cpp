// GoogleTest and GoogleMock with gmock_main.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

struct Source {
    virtual ~Source() = default;
    virtual int next() = 0;
};
struct MockSource : Source {
    MOCK_METHOD(int, next, (), (override));
};

TEST(Check, MockAndExpect) {
    MockSource s;
    // The expectation must stand before the call. WillOnce also demands exactly one call, verified
    // when the mock is destroyed.
    EXPECT_CALL(s, next()).WillOnce(testing::Return(7));
    EXPECT_EQ(s.next(), 7);
}
