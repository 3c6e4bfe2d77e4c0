// The player's files of Original Mode that fail: a save that could not be written and a file that could
// not be read are logged and told to the player through the host's notices, and an unreadable file is
// moved aside so that no later save writes over it.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "files.h"
#include "nd_host.h"
#include "nd_state.h"

const NdNotices* vrc_nd_notices;

namespace {

// Files that could not be read nor moved aside: the career and the console snapshot at most.
constexpr int kBlockedMax = 2;
char blocked[kBlockedMax][kSnapshotPathSize];
int blocked_count;

// The file at path is out of the way now (moved aside at a later try): saves may write there again.
void unblock(const char* path) {
    for (int i = 0; i < blocked_count; ++i)
        if (std::strcmp(blocked[i], path) == 0) {
            std::memmove(blocked[i], blocked[--blocked_count], sizeof blocked[i]);
            return;
        }
}

}  // namespace

void nd_save_failed(const char* what, const char* path, const char* reason) {
    vrc_diag("original mode: %s was not saved to %s: %s", what, path, reason);
    if (vrc_nd_notices) vrc_nd_notices->save_failed(what, path, reason);
}

void nd_keep_unreadable(const char* what, const char* path, const char* reason) {
    // Only a file that opens is known to be there to keep; a missing one leaves nothing to lose.
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        vrc_diag("original mode: %s could not be read: %s", path, reason);
        return;
    }
    std::fclose(f);
    char kept[kSnapshotPathSize + 16], why[kSnapshotPathSize + 128];
    if (vrc_file_keep_aside(path, kept, sizeof kept, why, sizeof why)) {
        vrc_diag("original mode: %s could not be read (%s): kept as %s", path, reason, kept);
        unblock(path);
        if (vrc_nd_notices) vrc_nd_notices->read_failed(what, path, reason, kept, nullptr);
        return;
    }
    vrc_diag("original mode: %s could not be read (%s) nor moved aside (%s): nothing is written over it", path,
             reason, why);
    if (blocked_count < kBlockedMax && nd_may_write(path))
        std::snprintf(blocked[blocked_count++], sizeof blocked[0], "%s", path);
    if (vrc_nd_notices) vrc_nd_notices->read_failed(what, path, reason, nullptr, why);
}

bool nd_may_write(const char* path) {
    for (int i = 0; i < blocked_count; ++i)
        if (std::strcmp(blocked[i], path) == 0) return false;
    return true;
}
