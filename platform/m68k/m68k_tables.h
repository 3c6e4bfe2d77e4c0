// Filled in by the generated table source: the handler and base cycle count of every opcode word.
#pragma once

void m68ki_build_tables(void);
