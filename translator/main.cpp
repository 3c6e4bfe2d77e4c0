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
// (an inline list two: the holding routine's entry, then the entry it holds); text after them and lines
// starting with '#' are ignored. A hook list has lines "ROUTINE ADDRESS before|replace FUNCTION": the
// routines named there are the hooked ones, emitted last.
#include "translator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

bool read_bytes(const char* path, std::vector<uint8_t>* out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Calls row(first word, rest of the line, line number) for each line that is neither blank nor a
// comment; stops at the first row that returns false.
template <typename Row>
bool for_each_line(const char* path, Row row)
{
    std::ifstream f(path);
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(f, line)) {
        ++number;
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#')
            continue;
        if (!row(first, words, number))
            return false;
    }
    return true;
}

bool parse_address(const char* path, int number, const std::string& word, uint32_t* out)
{
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (word.empty() || *end || v > 0xFFFFFF) {
        std::fprintf(stderr, "%s:%d: not an address: %s\n", path, number, word.c_str());
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

// Reads the addresses of each line; columns gives how many each line must have.
bool read_list(const char* path, int columns, std::vector<std::vector<uint32_t>>* rows)
{
    return for_each_line(path, [&](const std::string& first, std::istringstream& words, int number) {
        std::vector<uint32_t> row(1);
        if (!parse_address(path, number, first, &row[0]))
            return false;
        std::string word;
        while (static_cast<int>(row.size()) < columns && words >> word && word[0] != '#') {
            row.push_back(0);
            if (!parse_address(path, number, word, &row.back()))
                return false;
        }
        if (static_cast<int>(row.size()) != columns) {
            std::fprintf(stderr, "%s:%d: expected %d addresses\n", path, number, columns);
            return false;
        }
        rows->push_back(row);
        return true;
    });
}

bool read_hooks(const char* path, ProgramInput* in)
{
    return for_each_line(path, [&](const std::string& first, std::istringstream& words, int number) {
        std::string address, mode;
        HookSite site;
        if (!(words >> address >> mode >> site.function) || (mode != "before" && mode != "replace")) {
            std::fprintf(stderr, "%s:%d: expected ROUTINE ADDRESS before|replace FUNCTION\n", path, number);
            return false;
        }
        if (!parse_address(path, number, first, &site.routine) ||
            !parse_address(path, number, address, &site.address))
            return false;
        site.replaces_step = mode == "replace";
        in->hooks.push_back(site);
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
