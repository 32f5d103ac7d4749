"""The builds the checks run: an optimised one with debug information (for the
soak and valgrind), one with AddressSanitizer and UndefinedBehaviorSanitizer,
the Windows cross build, and the small getenv logger. Each lives in its own
build directory at the repository's root and is brought up to date on every
run, so the checks always see the current sources."""

import os
import subprocess
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
SANITIZERS = "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
UNIT_TESTS = ("board_tests", "shell_tests", "text_tests", "wayland_tests", "linux_tests", "x11_tests")


@dataclass
class Build:
    name: str
    directory: str
    configure: list
    targets: tuple
    log: str = ""
    process: subprocess.Popen = None
    ok: bool = False

    def path(self, *parts):
        return os.path.join(self.directory, *parts)

    def program(self, name):
        """The program's executable, wherever the backend's build puts it."""
        for folder in ("", os.path.join("shell", "linux"), os.path.join("shell", "win32")):
            candidate = self.path(folder, name)
            if os.path.isfile(candidate):
                return candidate
        raise AssertionError(f"no {name} in {self.directory}")


def planned_builds(jobs):
    release = Build("optimised", os.path.join(ROOT, "build-endurance"),
                    ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DJUMBREL_WERROR=ON"],
                    ("jumbrel", "e2e_xclient", "hide_globals"))
    asan = Build("sanitizers", os.path.join(ROOT, "build-asan"),
                 ["-DCMAKE_BUILD_TYPE=Debug", "-DJUMBREL_WERROR=ON", f"-DCMAKE_CXX_FLAGS={SANITIZERS}",
                  f"-DCMAKE_EXE_LINKER_FLAGS={SANITIZERS}", f"-DCMAKE_SHARED_LINKER_FLAGS={SANITIZERS}"],
                 ("jumbrel", "e2e_xclient") + UNIT_TESTS)
    windows = Build("windows", os.path.join(ROOT, "build-endurance-win"),
                    ["--toolchain", os.path.join(ROOT, "cmake", "mingw-w64-x86_64.cmake"), "-DJUMBREL_WERROR=ON",
                     "-DJUMBREL_TESTS=OFF"], ("jumbrel",))
    return release, asan, windows


def start(build, jobs):
    """Configures and builds in the background; the log stays in the build directory."""
    os.makedirs(build.directory, exist_ok=True)
    build.log = build.path("endurance-build.log")
    targets = " ".join(build.targets)
    configure = " ".join(_quote(a) for a in ["cmake", "-S", ROOT, "-B", build.directory] + build.configure)
    command = f"{configure} && cmake --build {_quote(build.directory)} -j {jobs} --target {targets}"
    log = open(build.log, "w")
    build.process = subprocess.Popen(["sh", "-c", command], stdout=log, stderr=subprocess.STDOUT)
    log.close()


def finish(build):
    build.ok = build.process.wait() == 0
    with open(build.path("endurance-build.status"), "w") as f:
        f.write("built\n" if build.ok else "failed\n")
    return build.ok


def built(build):
    """Whether the last build of `build` (the test endurance.build_NAME) went through."""
    try:
        with open(build.path("endurance-build.status")) as f:
            build.ok = f.read().strip() == "built"
    except FileNotFoundError:
        build.ok = False
    return build.ok


def log_tail(build, lines=15):
    with open(build.log, errors="replace") as f:
        return " | ".join(line.strip() for line in f.read().splitlines()[-lines:])


def faketime_library(build):
    """libfaketime as the build's CMake found it for the end-to-end tests."""
    with open(build.path("CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("FAKETIME_LIBRARY:"):
                value = line.split("=", 1)[1].strip()
                if value and os.path.exists(value):
                    return value
    raise AssertionError("libfaketime is not installed (Debian package faketime)")


def getenv_logger(build):
    """A preload library that reports every getenv with the object that called it."""
    source = os.path.join(HERE, "getenv_log.c")
    library = build.path("getenv_log.so")
    if not os.path.exists(library) or os.path.getmtime(library) < os.path.getmtime(source):
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-Wall", "-Wextra", "-o", library, source, "-ldl"],
                       check=True, capture_output=True, text=True)
    return library


def _quote(arg):
    return "'" + arg.replace("'", "'\\''") + "'"
