/*
 * Makes throwaway temporary folders and runs a dbus-daemon whose socket and configuration live in
 * one of them. Construction writes the configuration, forks the daemon and blocks until it prints
 * its address into a pipe or the pipe closes. Failures don't throw: they leave the address or path
 * empty, and the destructors clean up whatever was reached.
 */
#include "private_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace wayland_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "jumbrel-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern is the real path only after
    // success.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

PrivateBus::PrivateBus() {
    std::string pattern = (std::filesystem::temp_directory_path() / "jumbrel-bus-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    const std::string config = dir_ + "/bus.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << dir_
                          << "/bus</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    int address[2];
    if (pipe(address) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(address[0]);
        // The test may have blocked the close signals; the bus must not inherit that.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const std::string configArg = "--config-file=" + config;
        const std::string printArg = "--print-address=" + std::to_string(address[1]);
        // The pipe's write end stays open across exec, and its number tells the daemon where to
        // print.
        execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", printArg.c_str(), nullptr);
        _exit(127);
    }
    // Without this close, a daemon that fails to start would leave the read loop waiting forever
    // instead of meeting end of file.
    close(address[1]);
    std::string line;
    char c = 0;
    while (read(address[0], &c, 1) == 1 && c != '\n') line += c;
    close(address[0]);
    address_ = line;
}

PrivateBus::~PrivateBus() {
    // A failed fork leaves -1 here, and kill with -1 would signal every process the user may
    // signal.
    if (pid_ > 0) {
        // SIGKILL also ends a daemon still held by Stop().
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

void PrivateBus::Stop() const {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void PrivateBus::Resume() const {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

}  // namespace wayland_test
