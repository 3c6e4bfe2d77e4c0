// A small program with the ways of ending that the Wine kit must tell apart: "ok" ends normally, "exit"
// crashes in a handler that runs after main has returned (where Wine may still give exit code 0), and
// "wait" waits a minute to be killed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int* volatile nowhere;

void crash_on_exit(void) { *nowhere = 1; }

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "exit") == 0) {
        atexit(crash_on_exit);
    } else if (strcmp(mode, "wait") == 0) {
        Sleep(60000);
    } else if (strcmp(mode, "ok") != 0) {
        fprintf(stderr, "usage: crash_check ok|exit|wait\n");
        return 2;
    }
    puts("main returns");
    fflush(stdout);
    return 0;
}
