// Judges the YM2612 model's rules on the measuring part of the recordings: the trial build of the model
// (OPN2_RULE_TRIAL) drops a rule at one event at a time, and the recording says which way it goes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The rate of the last envelope step the trial build of the model made of a slot (of whichever chip it
// ran last).
int opn2_rate_used(int slot);

// The recordings rules are measured on: every script of the first corpus (dir) and the measuring part
// of dir/corpus2 (script_part.h). The judging part is never measured here: only its figures are shown.
std::vector<std::string> opn2_measuring_part(const std::string& dir);

// The recordings that only judge the rules: the judging part of dir/corpus2.
std::vector<std::string> opn2_judging_part(const std::string& dir);

// Prints each script's figures (SNR, share of exact samples) with the rule and with it dropped
// everywhere. False when a script cannot be read.
bool opn2_print_figures(int rule, const std::vector<std::string>& scripts);

// A rule's events over the measuring part, each judged alone: the rule dropped at that one event, the
// error energy against the recording from the event's sample until the chip is back where the model
// takes it (or a while after the output first differs). Scripts with many events have an even spread
// of them judged.
struct Opn2RuleTally {
    long events = 0;   // where the rule acts
    long judged = 0;   // of them, judged
    long changes = 0;  // of those, the ones whose drop changes the output
    long follow = 0;   // the recording is nearer with the rule
    long against = 0;  // nearer without it
    double gain = 0;   // error energy the rule removes, over all its events
    // The events against the rule, and the largest for it: path, sample, cycle, energy difference.
    struct Event {
        std::string script;
        long sample;
        int cycle;
        double diff;  // error without the rule minus with it
    };
    std::vector<Event> against_events, best_events;
    // The whole script with the rule dropped everywhere: SNR with and without, for scripts it reaches.
    struct Script {
        std::string name;
        double with_db, without_db;
    };
    std::vector<Script> scripts;
};

// Judges rule (OPN2_RULE_*) over the scripts (paths without .txt). False when a script cannot be read.
bool opn2_judge_rule(int rule, const std::vector<std::string>& scripts, Opn2RuleTally* tally);

// Prints the tally under the rule's name, with the verdict: the rule holds when at least ten judged
// events follow it for each against it, dropping it everywhere loses on at least ten scripts for each
// it gains on, and some judged event or some script shows it. Returns the verdict.
bool opn2_print_tally(const char* what, const Opn2RuleTally& tally);
