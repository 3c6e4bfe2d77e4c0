// vrc_translate: writes the translated routines and routine tables of one or both 68000 programs.
//
//   vrc_translate --out FILE.cpp
//       [--main-image IMAGE --main-entries LIST [--main-inline LIST] [--main-hooks LIST]]
//       [--sub-image IMAGE --sub-entries LIST [--sub-inline LIST]]
//
//   vrc_translate --find-entries IMAGE
//       prints the entries found from the image's vectors and call targets, in entry-list format.
//
// An image is the program's address space from 0. An address list has one hexadecimal address per line
// (an inline list two: the holding routine's entry, then the entry it holds); words after them and
// comments from '#' are ignored. A hook list has lines of exactly "ROUTINE ADDRESS before|replace
// FUNCTION": the routines named there are the hooked ones, emitted last.
#include "lists.h"
#include "translator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

bool read_bytes(const char* path, std::vector<uint8_t>* out)
{
    std::string text;
    if (!tr_read_file(path, &text))
        return false;
    out->assign(text.begin(), text.end());
    return true;
}

// Reads and parses one list file; a failure is printed with the file's name.
template <typename Parse>
bool read_list_file(const char* path, Parse parse)
{
    std::string text, error;
    if (!tr_read_file(path, &text)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    if (!parse(text, &error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

bool read_list(const char* path, int columns, std::vector<std::vector<uint32_t>>* rows)
{
    return read_list_file(path, [&](const std::string& text, std::string* error) {
        return tr_parse_addresses(text, columns, rows, error);
    });
}

bool read_hooks(const char* path, ProgramInput* in)
{
    return read_list_file(path, [&](const std::string& text, std::string* error) {
        if (!tr_parse_hooks(text, &in->hooks, error))
            return false;
        for (const HookSite& site : in->hooks)
            if (std::find(in->hooked.begin(), in->hooked.end(), site.routine) == in->hooked.end())
                in->hooked.push_back(site.routine);
        return true;
    });
}

struct ProgramFiles {
    const char* image = nullptr;
    const char* entries = nullptr;
    const char* inline_list = nullptr;
    const char* hooks = nullptr;
};

bool load_program(char prefix, const ProgramFiles& files, std::vector<uint8_t>* image, ProgramInput* in)
{
    if (!files.image || !files.entries) {
        std::fprintf(stderr, "the %c program needs an image and an entry list\n", prefix);
        return false;
    }
    if (!read_bytes(files.image, image) || image->empty()) {
        std::fprintf(stderr, "cannot read %s\n", files.image);
        return false;
    }
    in->prefix = prefix;
    in->image = image->data();
    in->image_size = static_cast<uint32_t>(std::min<size_t>(image->size(), 0x1000000));
    std::vector<std::vector<uint32_t>> rows;
    if (!read_list(files.entries, 1, &rows))
        return false;
    for (auto& r : rows)
        in->entries.push_back(r[0]);
    if (files.inline_list) {
        rows.clear();
        if (!read_list(files.inline_list, 2, &rows))
            return false;
        for (auto& r : rows)
            in->inline_holdings.push_back({r[0], r[1]});
    }
    if (files.hooks)
        return read_hooks(files.hooks, in);
    return true;
}

int find_entries(const char* path)
{
    std::vector<uint8_t> image;
    if (!read_bytes(path, &image) || image.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    ProgramInput in;
    in.prefix = 'M';
    in.image = image.data();
    in.image_size = static_cast<uint32_t>(std::min<size_t>(image.size(), 0x1000000));
    std::vector<uint32_t> entries;
    std::string error;
    if (!tr_find_entries(&in, tr_core_opcode, &entries, &error)) {
        std::fprintf(stderr, "vrc_translate: %s\n", error.c_str());
        return 1;
    }
    for (uint32_t e : entries)
        std::printf("%06X\n", e);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "--find-entries"))
        return find_entries(argv[2]);
    const char* out_path = nullptr;
    ProgramFiles files[2];
    for (int k = 1; k < argc; ++k) {
        const char* a = argv[k];
        const char* v = k + 1 < argc ? argv[k + 1] : nullptr;
        const char** slot = nullptr;
        if (!std::strcmp(a, "--out")) slot = &out_path;
        else if (!std::strcmp(a, "--main-image")) slot = &files[0].image;
        else if (!std::strcmp(a, "--main-entries")) slot = &files[0].entries;
        else if (!std::strcmp(a, "--main-inline")) slot = &files[0].inline_list;
        else if (!std::strcmp(a, "--main-hooks")) slot = &files[0].hooks;
        else if (!std::strcmp(a, "--sub-image")) slot = &files[1].image;
        else if (!std::strcmp(a, "--sub-entries")) slot = &files[1].entries;
        else if (!std::strcmp(a, "--sub-inline")) slot = &files[1].inline_list;
        if (!slot || !v) {
            std::fprintf(stderr, "usage: see the comment at the top of translator/main.cpp\n");
            return 2;
        }
        *slot = v;
        ++k;
    }
    if (!out_path || (!files[0].image && !files[1].image)) {
        std::fprintf(stderr, "vrc_translate: --out and at least one program are needed\n");
        return 2;
    }

    std::vector<uint8_t> images[2];
    Program programs[2];
    bool present[2] = {files[0].image != nullptr, files[1].image != nullptr};
    for (int p = 0; p < 2; ++p) {
        if (!present[p])
            continue;
        ProgramInput in;
        if (!load_program(p ? 'S' : 'M', files[p], &images[p], &in))
            return 1;
        std::string error;
        if (!tr_form_program(&in, tr_core_opcode, &programs[p], &error)) {
            std::fprintf(stderr, "vrc_translate: %s\n", error.c_str());
            return 1;
        }
    }
    std::string source = tr_emit_source(present[0] ? &programs[0] : nullptr, present[1] ? &programs[1] : nullptr);
    std::ofstream out(out_path, std::ios::binary);
    out << source;
    if (!out.flush()) {
        std::fprintf(stderr, "vrc_translate: cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}
