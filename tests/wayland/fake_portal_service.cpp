// The tests' fake screenshot portal as a service of its own, for the
// end-to-end tests: `fake_portal_service never` owns the portal's name and
// takes Screenshot calls without ever answering them. What it is asked goes
// to stdout, a line each.
#include <cstdio>
#include <cstring>

#include "fake_portal.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "never") != 0) {
        std::fprintf(stderr, "usage: fake_portal_service never\n");
        return 2;
    }
    wayland_test::PortalScript script;
    script.Answers = {{0, "", wayland_test::PortalAnswer::When::Never}};
    wayland_test::ServeFakePortal(script, 1);
}
