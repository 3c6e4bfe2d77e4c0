// The routine catalogue of a 68000 program as data: what forming the program from its entries must
// yield, routine by routine. Read from the data files beside the translation inputs, checked on its own
// for consistency, and compared with a program that the translator formed.
#pragma once

#include "lists.h"
#include "translator.h"

#include <cstdint>
#include <string>
#include <vector>

enum class SiteKind : uint8_t { Exception, DynamicJump, DynamicCall, Return };

struct CatalogueTransfer {
    uint32_t target;
    bool jump;                     // a nested jump; else a static call
    std::vector<uint32_t> sites;   // ascending; empty when only their number is fixed
    int count;                     // number of sites
};

struct CatalogueSiteCount {
    SiteKind kind;
    int count;
};

struct CatalogueRoutine {
    uint32_t entry;
    int64_t first;                 // lowest instruction address held, or -1 when not fixed
    int64_t last;                  // highest, or -1
    int insns;                     // instructions held, an inline-held RTS included
    int owned;                     // routine-table slots that name the routine
    bool table_only;
    std::vector<CatalogueTransfer> transfers;  // in the order of their first sites
    bool transfers_stated;
    std::vector<std::pair<SiteKind, uint32_t>> sites;
    std::vector<CatalogueSiteCount> site_counts;
    bool sites_stated;
};

// Instructions held by exactly these routines, every one of them in first..last.
struct CatalogueShare {
    uint32_t first;
    uint32_t last;
    int insns;
    std::vector<uint32_t> holders;  // ascending entries
};

struct Catalogue {
    std::vector<CatalogueRoutine> routines;  // ascending entries
    std::vector<CatalogueShare> shares;
};

// The translation inputs and expectations of one program, as the data files give them.
struct ProgramData {
    std::vector<uint32_t> entries;
    std::vector<std::pair<uint32_t, uint32_t>> inline_holdings;
    std::vector<HookSite> hooks;
    std::vector<uint32_t> emission;
    Catalogue catalogue;
};

// The catalogue's parser. On a malformed line: false, with file-less "line N: reason" in error. The
// list files are read by the translator's own readers (lists.h), so both tools take them alike.
bool cat_parse_catalogue(const std::string& text, Catalogue* out, std::string* error);

// Reads a program's data files; any path but the entries and the catalogue may be null. On failure
// the reason, with the file's path, is in error.
bool cat_load(const char* entries, const char* inline_list, const char* hooks, const char* emission,
              const char* catalogue, ProgramData* out, std::string* error);

// The routines the hook list names, ascending.
std::vector<uint32_t> cat_hooked(const ProgramData* data);

// Checks the data alone: entries against the catalogue, transfers, inline holdings, hooks and shares
// against routines and extents, the owned slots against the shares, table-only against the transfers,
// and the emission order against the walk over the catalogue. Appends one line per problem.
void cat_check_data(const ProgramData* data, std::vector<std::string>* problems);

// Compares a formed program with the catalogue and the emission order. Appends one line per difference.
void cat_compare(const ProgramData* data, const Program* program, std::vector<std::string>* differences);

// The translation input that the data describes, over an image.
void cat_program_input(const ProgramData* data, char prefix, const uint8_t* image, uint32_t image_size,
                       ProgramInput* in);
