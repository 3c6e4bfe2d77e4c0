// The measuring and judging parts of the random YM reference scripts.
#include "script_part.h"

YmPart ym_script_part(const std::string& dir, const std::string& name) {
    std::string folder = dir;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.find_last_of('/');
    if (folder.substr(slash == std::string::npos ? 0 : slash + 1) != "corpus2") return kYmMeasuring;
    // The number a script's name ends in; scripts without one (write_phase) are systematic.
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') digits--;
    if (digits == name.size()) return kYmMeasuring;
    return (name.back() - '0') % 2 == 0 ? kYmJudging : kYmMeasuring;
}

const char* ym_part_name(YmPart part) {
    return part == kYmJudging ? "judging" : "measuring";
}
