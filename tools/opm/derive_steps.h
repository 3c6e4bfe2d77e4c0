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

// LFO vibrato and tremolo (derive_lfo.cpp).
bool derive_vibrato();
bool derive_tremolo();
bool derive_lfrq();
bool derive_amcycle();
bool derive_amserial();
bool derive_amreach();
bool derive_pmcycle();
bool derive_pmload();
bool derive_amreset();
bool derive_depthbits();
bool derive_pmwave();
bool derive_lfrqlate();
bool derive_amwave();
bool derive_resetvib();
bool derive_resetmix();

// The LFO's noise waveform (derive_lfo_noise.cpp).
bool derive_noisepm();
bool derive_noiseam();
bool derive_noiseleave();
bool derive_noisereset();
bool derive_noiserelease();
bool derive_noiseheldsign();
bool derive_noisedepth();
bool derive_noisegather();
bool derive_releaseload();
bool derive_lfrqload();
bool derive_noiselead();
bool derive_noiseregload();

// Noise generator and its mix (derive_noise.cpp).
bool derive_noise();
bool derive_noisefloor();
bool derive_noisesel();
bool derive_noisepan();
bool derive_noisecount();

// Timers and channel registers (derive_bus.cpp).
bool derive_timers();
bool derive_reach();

