/*
 * Reads list files and splits their lines into addresses and hook sites. Each parser cuts a line
 * into words with tr_words, converts addresses with tr_hex and stops at the first bad line,
 * leaving its reason in error through fail.
 */
#include "lists.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

bool fail(std::string* error, int line, const char* what, const std::string& word)
{
    *error = "line " + std::to_string(line) + ": " + what + (word.empty() ? "" : ": " + word);
    return false;
}

}  // namespace

bool tr_read_file(const char* path, std::string* text)
{
    // Binary mode keeps the bytes unchanged; main reads images through this too.
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    text->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

std::vector<std::string> tr_words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) {
        // The >> operator skips blanks, so w is never empty here.
        if (w[0] == '#')
            break;
        words.push_back(w);
    }
    return words;
}

bool tr_hex(const std::string& word, uint32_t* out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 16);
    // A non-hex character left over, as in "12G", or more than 24 bits, as in 1000000, refuses the
    // word.
    if (*end || v > 0xFFFFFF)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool tr_parse_addresses(const std::string& text, int columns, std::vector<std::vector<uint32_t>>* rows,
                        std::string* error)
{
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines still count, so numbers match the file.
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> words = tr_words(line);
        if (words.empty())
            continue;
        // Extra words after the addresses are allowed as notes.
        if (static_cast<int>(words.size()) < columns)
            return fail(error, number, "too few addresses", line);
        std::vector<uint32_t> row(static_cast<size_t>(columns));
        for (int k = 0; k < columns; ++k)
            if (!tr_hex(words[static_cast<size_t>(k)], &row[static_cast<size_t>(k)]))
                return fail(error, number, "not an address", words[static_cast<size_t>(k)]);
        rows->push_back(row);
    }
    return true;
}

bool tr_parse_hooks(const std::string& text, std::vector<HookSite>* hooks, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> w = tr_words(line);
        if (w.empty())
            continue;
        HookSite site;
        // Exactly four words; the function name is taken as written.
        if (w.size() != 4 || !tr_hex(w[0], &site.routine) || !tr_hex(w[1], &site.address)
            || (w[2] != "before" && w[2] != "replace"))
            return fail(error, number, "expected ROUTINE ADDRESS before|replace FUNCTION", line);
        site.replaces_step = w[2] == "replace";
        site.function = w[3];
        hooks->push_back(site);
    }
    return true;
}
