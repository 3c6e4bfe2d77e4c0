// vrc_catalogue_check: checks the routine catalogue of one or both 68000 programs and, given their
// images, that the routines the translator forms match it fact by fact.
//
//   vrc_catalogue_check
//       [--main-entries LIST --main-catalogue FILE [--main-inline LIST] [--main-hooks LIST]
//        [--main-emission LIST] [--main-image IMAGE]]
//       [--sub-entries LIST --sub-catalogue FILE [--sub-inline LIST] [--sub-emission LIST] [--sub-image IMAGE]]
//
// Prints every difference, one a line, and exits with 1 when there is any (2 on bad arguments or
// unreadable files).
#include "catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct Files {
    const char* entries = nullptr;
    const char* catalogue = nullptr;
    const char* inline_list = nullptr;
    const char* hooks = nullptr;
    const char* emission = nullptr;
    const char* image = nullptr;
    bool any() const { return entries || catalogue || inline_list || hooks || emission || image; }
};

// 0 when everything matches, 1 on differences, 2 when the files cannot be used.
int check(char prefix, const Files& f)
{
    ProgramData data;
    std::string error;
    if (!cat_load(f.entries, f.inline_list, f.hooks, f.emission, f.catalogue, &data, &error)) {
        std::fprintf(stderr, "%c program: %s\n", prefix, error.c_str());
        return 2;
    }
    std::vector<std::string> differences;
    cat_check_data(&data, &differences);
    if (f.image) {
        std::string bytes;
        if (!tr_read_file(f.image, &bytes) || bytes.empty()) {
            std::fprintf(stderr, "%c program: cannot read %s\n", prefix, f.image);
            return 2;
        }
        ProgramInput in;
        cat_program_input(&data, prefix, reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<uint32_t>(std::min<size_t>(bytes.size(), 0x1000000)), &in);
        Program program;
        if (!tr_form_program(&in, tr_core_opcode, &program, &error))
            differences.push_back("cannot form the program: " + error);
        else
            cat_compare(&data, &program, &differences);
    }
    for (const std::string& d : differences)
        std::printf("%c: %s\n", prefix, d.c_str());
    std::printf("%c program: %zu routines, %s%zu differences\n", prefix, data.catalogue.routines.size(),
                f.image ? "formed and compared, " : "data only, ", differences.size());
    return differences.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Files files[2];
    for (int k = 1; k < argc; ++k) {
        const char* a = argv[k];
        int p = !std::strncmp(a, "--main-", 7) ? 0 : !std::strncmp(a, "--sub-", 6) ? 1 : -1;
        const char* what = p == 0 ? a + 7 : p == 1 ? a + 6 : "";
        const char** slot = nullptr;
        if (p >= 0) {
            Files& f = files[p];
            if (!std::strcmp(what, "entries")) slot = &f.entries;
            else if (!std::strcmp(what, "catalogue")) slot = &f.catalogue;
            else if (!std::strcmp(what, "inline")) slot = &f.inline_list;
            else if (!std::strcmp(what, "hooks") && p == 0) slot = &f.hooks;
            else if (!std::strcmp(what, "emission")) slot = &f.emission;
            else if (!std::strcmp(what, "image")) slot = &f.image;
        }
        if (!slot || k + 1 >= argc) {
            std::fprintf(stderr, "vrc_catalogue_check: unknown option %s (see the comment at the top of "
                                 "tools/catalogue/main.cpp)\n", a);
            return 2;
        }
        *slot = argv[++k];
    }
    if (!files[0].any() && !files[1].any()) {
        std::fprintf(stderr, "vrc_catalogue_check: no program given\n");
        return 2;
    }
    int worst = 0;
    for (int p = 0; p < 2; ++p)
        if (files[p].any())
            worst = std::max(worst, check(p ? 'S' : 'M', files[p]));
    return worst;
}
