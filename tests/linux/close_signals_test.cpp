// The close signals' descriptor when the system has none to give.
#include "shell/linux/close_signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

namespace {

TEST(CloseSignals, WithNoDescriptorLeftTheCauseGoesToStderr) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    testing::internal::CaptureStderr();
    // The lowest free descriptor as the limit: no new one can be opened.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    const rlimit tight{rlim_t(lowestFree), before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    int fd = 0;
    {
        const linux_desktop::CloseSignals signals("test");
        fd = signals.Fd();
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "test: cannot read the close signals through a signalfd: Too many open files\n");
}

}  // namespace
