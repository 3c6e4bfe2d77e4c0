// The translation inputs' list files as text, read one way by every tool: address lists (entries,
// inline holdings, emission order) and the hook list. A line holds words separated by blanks; a word
// beginning with '#' ends the line, so blank and comment lines hold none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "translator.h"

// The whole file; false when it cannot be read.
bool tr_read_file(const char* path, std::string* text);

// The words of one line, up to a comment.
std::vector<std::string> tr_words(const std::string& line);
// A 68000 address of at most 24 bits, in hexadecimal.
bool tr_hex(const std::string& word, uint32_t* out);

// On a malformed line these return false with "line N: reason" in error (no file name).
// Address lists: the first `columns` words of each line are addresses; words after them are notes.
bool tr_parse_addresses(const std::string& text, int columns, std::vector<std::vector<uint32_t>>* rows,
                        std::string* error);
// Hook list: lines of exactly "ROUTINE ADDRESS before|replace FUNCTION".
bool tr_parse_hooks(const std::string& text, std::vector<HookSite>* hooks, std::string* error);
