// Which part of the random YM2151 and YM2612 reference scripts a script is in: rules may be measured
// on the measuring part (every script of the first corpus, and in corpus2/ the odd-numbered ones and
// write_phase); the judging part (corpus2's even-numbered scripts) is only replayed to judge a rule
// once it is formed, and only its figures (SNR, exact share) are looked at.
#pragma once

#include <string>

enum YmPart { kYmMeasuring, kYmJudging };

// dir: the script's folder, the second corpus's named corpus2; name: the script's name.
YmPart ym_script_part(const std::string& dir, const std::string& name);
// "measuring" or "judging".
const char* ym_part_name(YmPart part);
