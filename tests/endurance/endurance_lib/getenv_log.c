/* Preloaded into the program to show which environment variables it reads:
 * every getenv and secure_getenv call is written to stderr as
 *   getenv-log NAME OBJECT
 * where OBJECT is the file of the code that made the call. Calls inside the C
 * library itself do not pass through here, but those read only what the C
 * library documents (the locale's variables among them). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef char* (*getenv_fn)(const char*);

static void report(const char* name, void* caller) {
    Dl_info info;
    const char* object = "?";
    if (dladdr(caller, &info) != 0 && info.dli_fname != NULL && info.dli_fname[0] != '\0') object = info.dli_fname;
    char line[1024];
    const int n = snprintf(line, sizeof line, "getenv-log %s %s\n", name != NULL ? name : "(null)", object);
    if (n > 0) {
        const ssize_t written = write(2, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
        (void)written;
    }
}

char* getenv(const char* name) {
    static getenv_fn real;
    if (real == NULL) real = (getenv_fn)dlsym(RTLD_NEXT, "getenv");
    report(name, __builtin_return_address(0));
    return real(name);
}

char* secure_getenv(const char* name) {
    static getenv_fn real;
    if (real == NULL) real = (getenv_fn)dlsym(RTLD_NEXT, "secure_getenv");
    report(name, __builtin_return_address(0));
    return real(name);
}
