// Without a configured ROM set nothing is translated: every slot is empty and both CPUs run interpreted.
#include "runtime.h"

const TranslatedRoutine M_table[0x20000] = {};
const TranslatedRoutine S_table[0x20000] = {};
