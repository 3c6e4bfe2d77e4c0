/*
 * Looks for the console ROM, first at the path named in the settings and then through the folder.
 * Each pattern in kNdPatterns is listed in turn, and every entry goes to visit through a Search
 * passed as the opaque context. Search keeps the first file the check accepts and the first it
 * refuses. host_find_nd_rom turns the outcome into the launcher's two lines and, when a named file
 * was passed over, a log note.
 */
#include "ndrom.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// 8 MiB. A file of exactly this size is still checked, because visit skips only larger ones.
constexpr uint64_t kLargest = 0x800000;
constexpr const char* kNamedBy = "Named by rom= in [novadeck] of velocrest.ini";

void say(char* out, int size, const char* text) {
    if (size > 0) snprintf(out, static_cast<size_t>(size), "%s", text);
}

void say_file(char* out, int size, const char* format, const char* path, const char* reason) {
    if (size > 0) snprintf(out, static_cast<size_t>(size), format, host_path_last_component(path), reason);
}

// Case-blind equality of whole strings. The loop stops at the end of the shorter string, and the
// last test then requires both to have ended.
bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The search through the folder, one listed entry at a time: the first file the check accepts, and the
// first it refused with the check's reason.
struct Search {
    const NdRomIo* io;
    const char* dir;
    char found[260];
    char refused[260];
    char reason[128];
};

void visit(void* ctx, const char* name, const FileFacts* facts) {
    Search* s = static_cast<Search*>(ctx);
    // Once a file has been accepted, the later entries of every pattern are ignored, although the
    // listing still calls in.
    if (s->found[0] || facts->is_dir || facts->size > kLargest || same_name(name, "velocrest.zip")) return;
    char path[260], msg[128];
    // An entry whose joined path does not fit is skipped without being counted as refused.
    if (!host_join_path(path, sizeof path, s->dir, name)) return;
    if (s->io->check(path, msg, sizeof msg)) {
        memcpy(s->found, path, sizeof path);
    } else if (!s->refused[0]) {
        memcpy(s->refused, path, sizeof path);
        snprintf(s->reason, sizeof s->reason, "%s", msg);
    }
}

int found(const char* path, char* out, char* line1, int size1, char* line2, int size2) {
    // out is assumed to hold 260 bytes, and line1 shows only the path's last component.
    snprintf(out, 260, "%s", path);
    say_file(line1, size1, "Novadeck ROM OK: %s verified%s", path, "");
    say(line2, size2, "Velocrest (World) - Novadeck options available");
    return 1;
}

}  // namespace

int host_find_nd_rom(const NdRomIo* io, const char* dir, const char* named, char* out, char* line1, int size1,
                     char* line2, int size2) {
    char msg[128] = "";
    const bool is_named = named && named[0];
    // The check runs only on a named file that exists. Its msg is kept for the note or for the
    // problem line.
    const bool named_there = is_named && io->exists(named);
    if (named_there && io->check(named, msg, sizeof msg)) return found(named, out, line1, size1, line2, size2);
    Search s{io, dir, "", "", ""};
    for (const char* pattern : kNdPatterns) io->list(dir, pattern, visit, &s);
    if (s.found[0]) {
        if (is_named && io->note) {
            char text[700];
            // The note says why the named file lost: the check's reason when it existed, otherwise
            // "does not exist".
            snprintf(text, sizeof text, "%s (named by rom=) %s; using %s instead", named,
                     named_there ? msg : "does not exist", s.found);
            io->note(text);
        }
        return found(s.found, out, line1, size1, line2, size2);
    }
    // A named file that failed takes precedence over any folder refusal, even when the folder also
    // refused a file.
    if (is_named) {
        if (named_there) say_file(line1, size1, "Novadeck ROM problem: %s - %s", named, msg);
        else say_file(line1, size1, "Novadeck ROM missing: %s not found%s", named, "");
        say(line2, size2, kNamedBy);
    } else if (s.refused[0]) {
        say_file(line1, size1, "Novadeck ROM problem: %s - %s", s.refused, s.reason);
        say(line2, size2, "Needs Velocrest (World) Rev A, raw or zipped, beside Velocrest.exe");
    } else {
        say(line1, size1, "No Novadeck ROM found");
        say(line2, size2, "Add Velocrest (World) Novadeck ROM to enable its options");
    }
    return 0;
}
