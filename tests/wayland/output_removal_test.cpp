// Outputs that go away while the program runs: the connection lets their
// proxies go, tells the backend, and the primary screen is then the first
// output left.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include "shell/wayland/connection.h"
#include "wayland/fake_compositor.h"

namespace {

TEST(OutputsThatGo, AreReleasedAndNoScreenAnyMore) {
    wayland_test::FakeCompositor server;
    server.Add({0, 0, 1366, 768, 1});
    server.Add({1366, 0, 1920, 1080, 2});
    wl_display* display = wl_display_connect_to_fd(server.TakeClientFd());
    ASSERT_NE(display, nullptr);
    wayland::Connection connection(display, "test");
    int told = 0;
    connection.OutputsChanged = [&] { ++told; };

    const wayland::Output* first = connection.PrimaryOutput();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ModeWidth, 1366);
    const wl_output* firstHandle = first->Handle.get();

    server.Remove(0);
    connection.Roundtrip();
    EXPECT_EQ(connection.OutputOf(firstHandle), nullptr) << "the removed output is still known by its handle";
    const wayland::Output* left = connection.PrimaryOutput();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->ModeWidth, 1920);
    EXPECT_EQ(left->Scale, 2);
    EXPECT_EQ(told, 1);
    // The release went out while the first roundtrip's answer was on its way.
    connection.Roundtrip();
    EXPECT_EQ(server.Released(), 1) << "the removed output's proxy is still bound";

    server.Remove(1);
    connection.Roundtrip();
    connection.Roundtrip();
    EXPECT_EQ(connection.PrimaryOutput(), nullptr);
    EXPECT_EQ(server.Released(), 2);
}

TEST(OutputsThatGo, AnOutputAddedLaterIsNotThePrimaryOne) {
    wayland_test::FakeCompositor server;
    server.Add({1024, 0, 1366, 768, 1});
    wl_display* display = wl_display_connect_to_fd(server.TakeClientFd());
    ASSERT_NE(display, nullptr);
    wayland::Connection connection(display, "test");
    server.Add({0, 0, 1024, 768, 1});
    connection.Roundtrip();
    connection.Roundtrip();
    const wayland::Output* primary = connection.PrimaryOutput();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->X, 1024);
}

}  // namespace
