// A session bus of the test's own: a dbus-daemon with a configuration that
// activates nothing, listening in a folder of its own, so that nothing on
// the machine's buses answers and nothing there is disturbed.
#pragma once

#include <sys/types.h>

#include <string>

namespace wayland_test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when no dbus-daemon could be started.
    const std::string& Address() const { return address_; }
    // A bus that accepts connections and then never speaks, and back.
    void Stop() const;
    void Resume() const;

private:
    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
};

// A folder of the test's own in the temporary directory, removed with all in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace wayland_test
