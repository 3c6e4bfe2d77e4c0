#include "notices.h"

#include <cstdio>
#include <cstring>

namespace {

// One entry per file and kind: the program writes four files and reads three of them back.
constexpr int kEntries = 8;

enum Kind { kNotSaved, kNotRead };

struct Failed {
    Kind kind;
    char path[260];
    char message[1200];
    bool told;
};
Failed failed[kEntries];
int count;

// A new entry for path, or null when the file is already recorded for this kind (or the list is full).
Failed* record(Kind kind, const char* path) {
    for (int i = 0; i < count; ++i)
        if (failed[i].kind == kind && strcmp(failed[i].path, path) == 0) return nullptr;
    if (count == kEntries) return nullptr;
    Failed& f = failed[count++];
    f.kind = kind;
    snprintf(f.path, sizeof f.path, "%s", path);
    f.told = false;
    return &f;
}

}  // namespace

void host_save_failed(const char* what, const char* path, const char* reason) {
    Failed* f = record(kNotSaved, path);
    if (!f) return;
    snprintf(f->message, sizeof f->message,
             "Velocrest could not save %s to\n%s\n(%s).\n\nCheck that the program's folder can be written to "
             "and has room.",
             what, path, reason);
}

void host_read_failed(const char* what, const char* path, const char* reason, const char* kept,
                      const char* why_not) {
    Failed* f = record(kNotRead, path);
    if (!f) return;
    if (kept)
        snprintf(f->message, sizeof f->message,
                 "Velocrest could not read %s in\n%s\n(%s).\n\nThe file was kept, unchanged, as\n%s\nso that "
                 "nothing is written over it.",
                 what, path, reason, kept);
    else
        snprintf(f->message, sizeof f->message,
                 "Velocrest could not read %s in\n%s\n(%s).\n\nThe file could not be moved aside (%s): it is "
                 "left as it is, and nothing is written over it while the program runs.",
                 what, path, reason, why_not);
}

const char* host_save_notice(void) {
    for (int i = 0; i < count; ++i) {
        if (failed[i].told) continue;
        failed[i].told = true;
        return failed[i].message;
    }
    return nullptr;
}
