/*
 * Parses a line-based catalogue of routines, shares, transfers and sites, loads it with the entry,
 * inline, hook and emission lists into ProgramData, and checks that data two ways. cat_load reads
 * each file with tr_read_file and hands the text to its parser, stopping at the first failure.
 * cat_check_data checks the lists against each other without a formed program. cat_compare checks
 * a formed Program against them. Both checks append one line per finding to a caller's vector and
 * carry on, so a single run reports every mismatch; only cat_check_data's emission check and
 * cat_compare's emission comparison stop after the first differing position.
 */
#include "catalogue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace {

// Formats into a 400-byte buffer, so vsnprintf cuts a longer message short rather than
// overflowing.
void note(std::vector<std::string>* out, const char* format, ...)
{
    char line[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out->push_back(line);
}

// Builds "line N: what" and appends ": word" only when word is non-empty; always returns false so
// a parser can end with return fail(...).
bool fail(std::string* error, int line, const char* what, const std::string& word)
{
    *error = "line " + std::to_string(line) + ": " + what + (word.empty() ? "" : ": " + word);
    return false;
}

// Accepts only "n=" followed by a whole decimal number from 1 to 100000: "n=12" gives 12, while
// "n=", "n=0" and "n=5x" are refused because of the size check, the range or trailing text.
bool count_word(const std::string& word, int* out)
{
    if (word.size() < 3 || word.compare(0, 2, "n=") != 0)
        return false;
    char* end = nullptr;
    long v = std::strtol(word.c_str() + 2, &end, 10);
    if (*end || v < 1 || v > 100000)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// The four catalogue words for a site kind; any other word is refused.
bool site_kind(const std::string& word, SiteKind* out)
{
    static const std::pair<const char*, SiteKind> kNames[] = {
        {"exception", SiteKind::Exception}, {"dynjump", SiteKind::DynamicJump},
        {"dyncall", SiteKind::DynamicCall}, {"return", SiteKind::Return}};
    for (const auto& n : kNames)
        if (word == n.first) {
            *out = n.second;
            return true;
        }
    return false;
}

// The inverse of site_kind, so messages use the same words the catalogue is written in; "?" is
// reached only for a value outside the four enumerators.
const char* kind_name(SiteKind k)
{
    switch (k) {
    case SiteKind::Exception: return "exception";
    case SiteKind::DynamicJump: return "dynjump";
    case SiteKind::DynamicCall: return "dyncall";
    case SiteKind::Return: return "return";
    }
    return "?";
}

// Linear search by entry. The pointer points into c->routines, so it stays valid only while that
// vector is not appended to.
CatalogueRoutine* find_routine(Catalogue* c, uint32_t entry)
{
    for (CatalogueRoutine& r : c->routines)
        if (r.entry == entry)
            return &r;
    return nullptr;
}

const CatalogueRoutine* find_routine(const Catalogue* c, uint32_t entry)
{
    return find_routine(const_cast<Catalogue*>(c), entry);
}

// A routine whose first or last address was written "-" (stored as -1) is treated as covering
// every address, so range checks pass for it.
bool covers(const CatalogueRoutine* r, uint32_t a)
{
    return r->first < 0 || r->last < 0 || (a >= r->first && a <= r->last);
}

// The routine whose table slots a share's addresses name: the holder whose entry the (single) address
// is, else the lowest holder.
uint32_t share_owner(const CatalogueShare& s)
{
    // Holders are sorted by the parser, so front() is the lowest. Example: a share 1000-1000 held
    // by 0F00 and 1000 is owned by 1000, whose entry is that address; a share 2000-2010 held by
    // 1800 and 1900 is owned by 1800.
    for (uint32_t h : s.holders)
        if (h >= s.first && h <= s.last)
            return h;
    return s.holders.front();
}

// What a formed routine holds: its instructions and the RTS of each inline call.
std::set<uint32_t> held_addresses(const Routine* r)
{
    // A set, so the result is ascending and free of duplicates; the RTS of an inline call counts
    // as held, which is why it takes part in the instruction count and the first/last comparison.
    std::set<uint32_t> held;
    for (const HeldInsn& i : r->insns) {
        held.insert(i.address);
        if (i.kind == Kind::InlineCall)
            held.insert(i.inline_rts);
    }
    return held;
}

struct ActualTransfer {
    std::vector<uint32_t> sites;
};

// Keys are (target, nested). A static call is keyed as a call; target_nested and next_nested are
// keyed as nested jumps, the latter at the fall-through address: an instruction at 1000 of length
// 4 with next_nested adds site 1000 under (1004, true). Sites are sorted so they compare directly
// with the sorted catalogue sites.
std::map<std::pair<uint32_t, bool>, ActualTransfer> actual_transfers(const Routine* r)
{
    std::map<std::pair<uint32_t, bool>, ActualTransfer> out;
    for (const HeldInsn& i : r->insns) {
        if (i.kind == Kind::StaticCall)
            out[{i.target, false}].sites.push_back(i.address);
        if (i.target_nested)
            out[{i.target, true}].sites.push_back(i.address);
        if (i.next_nested)
            out[{i.address + i.length, true}].sites.push_back(i.address);
    }
    for (auto& kv : out)
        std::sort(kv.second.sites.begin(), kv.second.sites.end());
    return out;
}

// Only these four instruction kinds are sites; every other kind yields false and is not counted.
bool site_kind_of(Kind k, SiteKind* out)
{
    switch (k) {
    case Kind::ExceptionSite: *out = SiteKind::Exception; return true;
    case Kind::DynamicJump: *out = SiteKind::DynamicJump; return true;
    case Kind::DynamicCall: *out = SiteKind::DynamicCall; return true;
    case Kind::Return: *out = SiteKind::Return; return true;
    default: return false;
    }
}

// Six-digit uppercase hex words separated by single spaces, e.g. {0x1234, 0xABCDEF} gives "001234
// ABCDEF"; an empty list gives "none".
std::string list(const std::vector<uint32_t>& v)
{
    std::string s;
    char word[16];
    for (uint32_t a : v) {
        std::snprintf(word, sizeof word, "%s%06X", s.empty() ? "" : " ", a);
        s += word;
    }
    return s.empty() ? "none" : s;
}

}  // namespace

// Reads one line at a time, counting from 1 for messages, and skips lines with no words. The first
// bad line ends the parse with false, leaving what was parsed so far in out.
bool cat_parse_catalogue(const std::string& text, Catalogue* out, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> w = tr_words(line);
        if (w.empty())
            continue;
        const std::string& tag = w[0];
        uint32_t a = 0, b = 0;
        if (tag == "routine") {
            CatalogueRoutine r{};
            // -1 marks a bound written as "-", i.e. not stated.
            int64_t extent[2] = {-1, -1};
            if (w.size() != 7 || !tr_hex(w[1], &r.entry))
                return fail(error, number, "expected routine ENTRY FIRST LAST INSNS OWNED table|direct", "");
            for (int k = 0; k < 2; ++k) {
                if (w[static_cast<size_t>(2 + k)] == "-")
                    continue;
                if (!tr_hex(w[static_cast<size_t>(2 + k)], &a))
                    return fail(error, number, "not an address", w[static_cast<size_t>(2 + k)]);
                extent[k] = a;
            }
            r.first = extent[0];
            r.last = extent[1];
            // atoi reads a leading number; the check below refuses an instruction count under 1
            // and owned counts outside 0..insns.
            r.insns = std::atoi(w[4].c_str());
            r.owned = std::atoi(w[5].c_str());
            if (r.insns < 1 || r.owned < 0 || r.owned > r.insns || (w[6] != "table" && w[6] != "direct"))
                return fail(error, number, "bad counts or reach", line);
            r.table_only = w[6] == "table";
            // A routine line on its own states its transfers and sites as complete; a later
            // "unstated" line withdraws that.
            r.transfers_stated = r.sites_stated = true;
            // Strictly ascending entries also rule out duplicates, so find_routine has at most one
            // match.
            if (!out->routines.empty() && out->routines.back().entry >= r.entry)
                return fail(error, number, "routines must stand in ascending entry order", w[1]);
            out->routines.push_back(r);
            continue;
        }
        if (tag == "share") {
            CatalogueShare s;
            // At least six words, so every parsed share names at least two holders.
            if (w.size() < 6 || !tr_hex(w[1], &s.first) || !tr_hex(w[2], &s.last) || s.last < s.first)
                return fail(error, number, "expected share FIRST LAST INSNS HOLDER HOLDER...", "");
            s.insns = std::atoi(w[3].c_str());
            if (s.insns < 1)
                return fail(error, number, "bad instruction count", w[3]);
            for (size_t k = 4; k < w.size(); ++k) {
                if (!tr_hex(w[k], &a))
                    return fail(error, number, "not an address", w[k]);
                s.holders.push_back(a);
            }
            // Sorting lets adjacent_find detect a repeated holder and fixes the order that
            // share_owner and cat_compare's holder comparison rely on.
            std::sort(s.holders.begin(), s.holders.end());
            if (std::adjacent_find(s.holders.begin(), s.holders.end()) != s.holders.end())
                return fail(error, number, "a holder named twice", "");
            out->shares.push_back(s);
            continue;
        }
        // Every remaining line kind names an already defined routine in its second word and has at
        // least three words, which also makes w[2] safe below.
        if (w.size() < 3 || !tr_hex(w[1], &a))
            return fail(error, number, "unknown or short line", line);
        // Nothing is appended to routines while r is in use, so the pointer stays valid for this
        // line.
        CatalogueRoutine* r = find_routine(out, a);
        if (!r)
            return fail(error, number, "no routine line before this one for", w[1]);
        if (tag == "call" || tag == "jump") {
            CatalogueTransfer t{};
            if (w.size() < 4 || !tr_hex(w[2], &t.target))
                return fail(error, number, "expected call|jump ROUTINE TARGET SITE...", "");
            t.jump = tag == "jump";
            // Exactly one word after the target that reads as n=COUNT states only a count, with no
            // sites; otherwise every remaining word must be a site address and the count is their
            // number.
            if (w.size() == 4 && count_word(w[3], &t.count)) {
                r->transfers.push_back(t);
                continue;
            }
            for (size_t k = 3; k < w.size(); ++k) {
                if (!tr_hex(w[k], &b))
                    return fail(error, number, "not a site", w[k]);
                t.sites.push_back(b);
            }
            std::sort(t.sites.begin(), t.sites.end());
            t.count = static_cast<int>(t.sites.size());
            r->transfers.push_back(t);
        } else if (tag == "site") {
            SiteKind kind;
            if (w.size() != 4 || !site_kind(w[2], &kind))
                return fail(error, number, "expected site ROUTINE KIND ADDRESS|n=COUNT", "");
            int n = 0;
            // The count form is tried before the address form.
            if (count_word(w[3], &n))
                r->site_counts.push_back({kind, n});
            else if (tr_hex(w[3], &b))
                r->sites.push_back({kind, b});
            else
                return fail(error, number, "not an address", w[3]);
        } else if (tag == "unstated") {
            if (w[2] == "calls")
                r->transfers_stated = false;
            else if (w[2] == "sites")
                r->sites_stated = false;
            else
                return fail(error, number, "unstated takes calls or sites", w[2]);
        } else {
            return fail(error, number, "unknown line", tag);
        }
    }
    return true;
}

// The entry list and catalogue are required; a null path for the others is skipped as success. The
// && chain stops at the first failing file, and each error is prefixed with that file's path.
// Parsers push_back into out, so a second call adds to what is already there.
bool cat_load(const char* entries, const char* inline_list, const char* hooks, const char* emission,
              const char* catalogue, ProgramData* out, std::string* error)
{
    auto load = [&](const char* path, auto parse) {
        if (!path)
            return true;
        std::string text, why;
        if (!tr_read_file(path, &text)) {
            *error = std::string("cannot read ") + path;
            return false;
        }
        if (!parse(text, &why)) {
            *error = std::string(path) + ": " + why;
            return false;
        }
        return true;
    };
    // Makes a parser for address rows of the given column count; each row from tr_parse_addresses
    // is handed to store, which reads r[0] and, for the inline list, r[1].
    auto addresses = [](int columns, auto store) {
        return [columns, store](const std::string& text, std::string* why) {
            std::vector<std::vector<uint32_t>> rows;
            if (!tr_parse_addresses(text, columns, &rows, why))
                return false;
            for (auto& row : rows)
                store(row);
            return true;
        };
    };
    if (!entries || !catalogue) {
        *error = "an entry list and a catalogue are needed";
        return false;
    }
    return load(entries, addresses(1, [out](const std::vector<uint32_t>& r) { out->entries.push_back(r[0]); }))
        && load(inline_list, addresses(2, [out](const std::vector<uint32_t>& r) {
               out->inline_holdings.push_back({r[0], r[1]});
           }))
        && load(hooks, [out](const std::string& t, std::string* why) { return tr_parse_hooks(t, &out->hooks, why); })
        && load(emission, addresses(1, [out](const std::vector<uint32_t>& r) { out->emission.push_back(r[0]); }))
        && load(catalogue, [out](const std::string& t, std::string* why) {
               return cat_parse_catalogue(t, &out->catalogue, why);
           });
}

// Each routine with at least one hook appears once, in ascending order because it passes through a
// set.
std::vector<uint32_t> cat_hooked(const ProgramData* data)
{
    std::set<uint32_t> hooked;
    for (const HookSite& h : data->hooks)
        hooked.insert(h.routine);
    return std::vector<uint32_t>(hooked.begin(), hooked.end());
}

// The image is stored as a pointer, so the caller must keep the bytes alive as long as in is used.
void cat_program_input(const ProgramData* data, char prefix, const uint8_t* image, uint32_t image_size,
                       ProgramInput* in)
{
    in->prefix = prefix;
    in->image = image;
    in->image_size = image_size;
    in->entries = data->entries;
    in->inline_holdings = data->inline_holdings;
    in->hooked = cat_hooked(data);
    in->hooks = data->hooks;
}

// Checks the data files against each other with no formed program: entries versus catalogue
// routines, bounds, reach, inline holdings, hooks, shares, owned slot counts and the emission
// order.
void cat_check_data(const ProgramData* data, std::vector<std::string>* problems)
{
    const Catalogue* cat = &data->catalogue;
    std::set<uint32_t> entries(data->entries.begin(), data->entries.end());
    std::set<uint32_t> routines;
    for (const CatalogueRoutine& r : cat->routines)
        routines.insert(r.entry);
    // A set smaller than the list means some entry was listed more than once.
    if (entries.size() != data->entries.size())
        note(problems, "the entry list names an address twice");
    for (uint32_t e : entries)
        if (!routines.count(e))
            note(problems, "entry %06X has no catalogue routine", e);
    for (uint32_t e : routines)
        if (!entries.count(e))
            note(problems, "catalogue routine %06X is not in the entry list", e);

    std::set<uint32_t> targeted;
    for (const CatalogueRoutine& r : cat->routines) {
        // Only stated bounds are checked; a "-" bound places no limit.
        if ((r.first >= 0 && r.first > r.entry) || (r.last >= 0 && r.last < r.entry))
            note(problems, "%06X: the entry lies outside %06llX-%06llX", r.entry,
                 static_cast<unsigned long long>(r.first), static_cast<unsigned long long>(r.last));
        for (const CatalogueTransfer& t : r.transfers) {
            targeted.insert(t.target);
            if (!routines.count(t.target))
                note(problems, "%06X: %s target %06X is no entry", r.entry, t.jump ? "jump" : "call", t.target);
            for (uint32_t s : t.sites)
                if (!covers(&r, s))
                    note(problems, "%06X: site %06X lies outside the routine", r.entry, s);
        }
        for (const auto& s : r.sites)
            if (!covers(&r, s.second))
                note(problems, "%06X: %s site %06X lies outside the routine", r.entry, kind_name(s.first), s.second);
    }
    // A routine is table only exactly when no catalogue transfer, including one from itself, names
    // it.
    for (const CatalogueRoutine& r : cat->routines)
        if (r.table_only == (targeted.count(r.entry) != 0))
            note(problems, "%06X: marked %s but %s", r.entry, r.table_only ? "table only" : "direct",
                 r.table_only ? "a routine calls or jumps to it" : "no routine calls or jumps to it");

    // Each pair is (holder, held): the holder must be a routine, the held address an entry, and
    // the held address must lie within the holder's bounds.
    for (const auto& h : data->inline_holdings) {
        const CatalogueRoutine* holder = find_routine(cat, h.first);
        if (!holder || !routines.count(h.second))
            note(problems, "inline holding %06X %06X names an address that is no entry", h.first, h.second);
        else if (!covers(holder, h.second))
            note(problems, "inline holding %06X %06X lies outside the holder", h.first, h.second);
    }
    for (const HookSite& h : data->hooks) {
        const CatalogueRoutine* r = find_routine(cat, h.routine);
        if (!r)
            note(problems, "hook %s lies in %06X, which is no entry", h.function.c_str(), h.routine);
        else if (!covers(r, h.address))
            note(problems, "hook %s at %06X lies outside its routine", h.function.c_str(), h.address);
    }

    // Shares: disjoint, held by entries that reach that far; the owned slots follow from them.
    std::map<uint32_t, int> lost;  // instructions whose slots name another holder
    // Compares each pair of shares once; ranges are inclusive, so two shares meeting at a single
    // address count as overlapping.
    for (size_t k = 0; k < cat->shares.size(); ++k) {
        const CatalogueShare& s = cat->shares[k];
        if (s.holders.size() < 2)
            note(problems, "share %06X-%06X names fewer than two holders", s.first, s.last);
        for (size_t j = k + 1; j < cat->shares.size(); ++j) {
            const CatalogueShare& o = cat->shares[j];
            if (o.first <= s.last && s.first <= o.last)
                note(problems, "shares %06X-%06X and %06X-%06X overlap", s.first, s.last, o.first, o.last);
        }
        bool entry_inside = false;
        for (uint32_t h : s.holders) {
            const CatalogueRoutine* r = find_routine(cat, h);
            if (!r) {
                note(problems, "share %06X-%06X: holder %06X is no routine", s.first, s.last, h);
                continue;
            }
            if (!covers(r, s.first) || !covers(r, s.last))
                note(problems, "share %06X-%06X lies outside holder %06X", s.first, s.last, h);
            entry_inside |= h >= s.first && h <= s.last;
        }
        // A share that contains a holder's entry must be exactly that one instruction.
        if (entry_inside && (s.insns != 1 || s.first != s.last))
            note(problems, "share %06X-%06X holds an entry among other instructions", s.first, s.last);
        // Every holder except the owner loses the share's instructions. Example: a 3-instruction
        // share held by 1000 and 2000 with no entry inside is owned by 1000, so routine 2000 with
        // 10 instructions must state owned 7.
        uint32_t owner = share_owner(s);
        for (uint32_t h : s.holders)
            if (h != owner)
                lost[h] += s.insns;
    }
    // lost[] yields 0 for a routine in no share, so its owned count must equal its instruction
    // count.
    for (const CatalogueRoutine& r : cat->routines)
        if (r.owned != r.insns - lost[r.entry])
            note(problems, "%06X: owns %d slots, but its %d instructions less %d copies owned elsewhere make %d",
                 r.entry, r.owned, r.insns, lost[r.entry], r.insns - lost[r.entry]);

    // The emission walk over the catalogue.
    std::set<uint32_t> hooked;
    for (uint32_t h : cat_hooked(data))
        hooked.insert(h);
    // The walk goes through routines in ascending entry order, writing each unhooked routine and
    // then its transfer targets in listed order, each at most once and hooked ones never. Routines
    // 1000 (calling 3000 then 2000), 2000 and 3000 give 1000 3000 2000.
    std::vector<uint32_t> walk;
    std::set<uint32_t> written;
    auto write = [&](uint32_t e) {
        if (!hooked.count(e) && written.insert(e).second)
            walk.push_back(e);
    };
    for (const CatalogueRoutine& r : cat->routines) {
        if (hooked.count(r.entry))
            continue;
        write(r.entry);
        for (const CatalogueTransfer& t : r.transfers)
            write(t.target);
    }
    // Only the first differing position is reported; a position past the end of one list shows as
    // FFFFFFFF.
    if (walk != data->emission)
        for (size_t k = 0; k < std::max(walk.size(), data->emission.size()); ++k) {
            uint32_t want = k < walk.size() ? walk[k] : 0xFFFFFFFFu;
            uint32_t have = k < data->emission.size() ? data->emission[k] : 0xFFFFFFFFu;
            if (want != have) {
                note(problems, "emission order: position %zu is %06X, the walk over the catalogue gives %06X", k,
                     have, want);
                break;
            }
        }
}

// Compares a formed program with the catalogue and lists: which routines exist, bounds,
// instruction and owned counts, reach, transfers, sites, inline holdings, shares and emission
// order. Names in messages are the program prefix, an underscore and the six-digit entry.
void cat_compare(const ProgramData* data, const Program* program, std::vector<std::string>* differences)
{
    const char p = program->prefix;
    const Catalogue* cat = &data->catalogue;
    std::map<uint32_t, const Routine*> formed;
    for (const Routine& r : program->routines)
        formed[r.entry] = &r;
    for (const CatalogueRoutine& c : cat->routines)
        if (!formed.count(c.entry))
            note(differences, "%c_%06X: in the catalogue but not formed", p, c.entry);
    for (const auto& kv : formed)
        if (!find_routine(cat, kv.first))
            note(differences, "%c_%06X: formed but not in the catalogue", p, kv.first);

    // Owner entries index program->routines, and a negative value marks a slot owned by no
    // routine; counting per entry gives each routine's owned slots.
    std::vector<int> owner = tr_owner_table(program);
    std::map<uint32_t, int> owned;
    for (int k : owner)
        if (k >= 0)
            ++owned[program->routines[static_cast<size_t>(k)].entry];
    std::set<uint32_t> targeted;
    std::map<uint32_t, std::vector<uint32_t>> holders;  // address -> routines holding it
    for (const Routine& r : program->routines) {
        for (uint32_t t : tr_callees(&r))
            targeted.insert(t);
        for (uint32_t a : held_addresses(&r))
            holders[a].push_back(r.entry);
    }

    for (const CatalogueRoutine& c : cat->routines) {
        auto it = formed.find(c.entry);
        if (it == formed.end())
            continue;
        const Routine* r = it->second;
        std::set<uint32_t> held = held_addresses(r);
        const uint32_t e = c.entry;
        // held is ordered, so begin() and rbegin() are the lowest and highest held addresses,
        // inline RTS addresses included.
        if (c.first >= 0 && *held.begin() != c.first)
            note(differences, "%c_%06X: first instruction %06X, catalogue %06llX", p, e, *held.begin(),
                 static_cast<unsigned long long>(c.first));
        if (c.last >= 0 && *held.rbegin() != c.last)
            note(differences, "%c_%06X: last instruction %06X, catalogue %06llX", p, e, *held.rbegin(),
                 static_cast<unsigned long long>(c.last));
        if (static_cast<int>(held.size()) != c.insns)
            note(differences, "%c_%06X: holds %zu instructions, catalogue %d", p, e, held.size(), c.insns);
        if (owned[e] != c.owned)
            note(differences, "%c_%06X: owns %d slots, catalogue %d", p, e, owned[e], c.owned);
        if (c.table_only == (targeted.count(e) != 0))
            note(differences, "%c_%06X: %s, catalogue %s", p, e,
                 targeted.count(e) ? "called or jumped to" : "reached only through the table",
                 c.table_only ? "table only" : "direct");

        // Transfers are compared only when the catalogue states them. A transfer given with sites
        // must match them exactly; one given only as n=COUNT is compared by number of sites.
        if (c.transfers_stated) {
            auto actual = actual_transfers(r);
            std::set<std::pair<uint32_t, bool>> listed;
            for (const CatalogueTransfer& t : c.transfers) {
                const char* what = t.jump ? "nested jump to" : "call of";
                listed.insert({t.target, t.jump});
                auto a = actual.find({t.target, t.jump});
                if (a == actual.end()) {
                    note(differences, "%c_%06X: no %s %c_%06X", p, e, what, p, t.target);
                } else if (!t.sites.empty() ? a->second.sites != t.sites
                                            : static_cast<int>(a->second.sites.size()) != t.count) {
                    note(differences, "%c_%06X: %s %c_%06X at %s, catalogue %s", p, e, what, p, t.target,
                         list(a->second.sites).c_str(),
                         t.sites.empty() ? (std::to_string(t.count) + " sites").c_str() : list(t.sites).c_str());
                }
            }
            // Any actual call or nested jump the catalogue does not list is reported as well.
            for (const auto& a : actual)
                if (!listed.count(a.first))
                    note(differences, "%c_%06X: %s %c_%06X at %s, not in the catalogue", p, e,
                         a.first.second ? "nested jump to" : "call of", p, a.first.first,
                         list(a.second.sites).c_str());
        }

        std::map<SiteKind, std::vector<uint32_t>> sites;
        for (const HeldInsn& i : r->insns) {
            SiteKind k;
            if (site_kind_of(i.kind, &k))
                sites[k].push_back(i.address);
        }
        // Listed returns are checked for presence even when sites are unstated; returns found in
        // the program but not listed are never reported, because the loop below covers only the
        // other three kinds.
        for (const auto& s : c.sites)
            if (s.first == SiteKind::Return
                && std::find(sites[s.first].begin(), sites[s.first].end(), s.second) == sites[s.first].end())
                note(differences, "%c_%06X: no return at %06X", p, e, s.second);
        // With sites unstated and no counts, there is nothing more to compare for this routine.
        if (!c.sites_stated && c.site_counts.empty())
            continue;
        // For each kind, an n=COUNT line compares only the number of sites; otherwise, if sites
        // are stated, the sorted listed addresses must equal the found ones.
        for (SiteKind k : {SiteKind::Exception, SiteKind::DynamicJump, SiteKind::DynamicCall}) {
            const CatalogueSiteCount* counted = nullptr;
            for (const CatalogueSiteCount& n : c.site_counts)
                if (n.kind == k)
                    counted = &n;
            if (counted) {
                if (static_cast<int>(sites[k].size()) != counted->count)
                    note(differences, "%c_%06X: %zu %s sites, catalogue %d", p, e, sites[k].size(), kind_name(k),
                         counted->count);
                continue;
            }
            if (!c.sites_stated)
                continue;
            std::vector<uint32_t> listed;
            for (const auto& s : c.sites)
                if (s.first == k)
                    listed.push_back(s.second);
            std::sort(listed.begin(), listed.end());
            if (listed != sites[k])
                note(differences, "%c_%06X: %s sites %s, catalogue %s", p, e, kind_name(k), list(sites[k]).c_str(),
                     list(listed).c_str());
        }
    }

    // Only holders that were formed are checked; a missing holder is already reported above.
    for (const auto& h : data->inline_holdings) {
        auto it = formed.find(h.first);
        if (it != formed.end() && !held_addresses(it->second).count(h.second))
            note(differences, "%c_%06X: does not hold %06X inline", p, h.first, h.second);
    }

    // Shared instructions: every address held twice or more lies in a share with exactly its holders.
    std::map<size_t, int> found;
    // Each address held by two or more routines must fall in a share whose holder list is equal;
    // if several shares contain the address, the last one found is used for the message.
    for (const auto& kv : holders) {
        if (kv.second.size() < 2)
            continue;
        const CatalogueShare* share = nullptr;
        for (size_t k = 0; k < cat->shares.size(); ++k)
            if (kv.first >= cat->shares[k].first && kv.first <= cat->shares[k].last) {
                share = &cat->shares[k];
                if (share->holders == kv.second)
                    ++found[k];
            }
        if (!share || share->holders != kv.second)
            note(differences, "%06X: held by %s, catalogue %s", kv.first, list(kv.second).c_str(),
                 share ? list(share->holders).c_str() : "no share");
    }
    // found[k] counts addresses inside share k that were held by exactly its holders, so this
    // reports a share whose stated instruction count differs, including a share never matched,
    // which counts 0.
    for (size_t k = 0; k < cat->shares.size(); ++k)
        if (found[k] != cat->shares[k].insns)
            note(differences, "share %06X-%06X: %d instructions held by %s, catalogue %d", cat->shares[k].first,
                 cat->shares[k].last, found[k], list(cat->shares[k].holders).c_str(), cat->shares[k].insns);

    // As in cat_check_data, only the first differing position is reported, with FFFFFFFF past the
    // end of the shorter list.
    if (program->emission != data->emission)
        for (size_t k = 0; k < std::max(program->emission.size(), data->emission.size()); ++k) {
            uint32_t have = k < program->emission.size() ? program->emission[k] : 0xFFFFFFFFu;
            uint32_t want = k < data->emission.size() ? data->emission[k] : 0xFFFFFFFFu;
            if (have != want) {
                note(differences, "emission: position %zu is %c_%06X, catalogue %c_%06X", k, p, have, p, want);
                break;
            }
        }
}
