// opm_derive's steps, by the part of the chip they measure: each prints what it measured and
// returns whether the model fits it.
#pragma once

// Phase generator (derive_frequency.cpp).
bool derive_freq();
bool derive_octaves();
bool derive_dt1();
bool derive_dt2();
bool derive_mul();
bool derive_gapvib();
bool derive_topclamp();
bool derive_gappos();
bool derive_gapfifteen();
bool derive_gapkeyscale();
bool derive_nonotepart();

// Envelope generator (derive_envelope.cpp).
bool derive_envelope();
bool derive_keyoff();
bool derive_keyon();
bool derive_sustain();
bool derive_decaystart();

// LFO vibrato and tremolo, and when writes take effect (derive_lfo.cpp).
bool derive_vibrato();
bool derive_tremolo();
bool derive_lfrq();
bool derive_lfowrites();
bool derive_writephase();
bool derive_lfotiming();
// The LFO's errors walked one by one (derive_lfowalk.cpp).
bool derive_lfowalk();

// Noise generator and its mix (derive_noise.cpp).
bool derive_noise();
bool derive_noisefloor();
bool derive_noisesel();
bool derive_noisepan();
bool derive_noisecount();

// Timers and channel registers (derive_bus.cpp).
bool derive_timers();
bool derive_reach();

