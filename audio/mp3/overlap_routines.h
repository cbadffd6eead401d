// Builders of the two Layer III overlap routines that the MP3 decoding context generates at run time.
#pragma once

#include <cstdint>

class C_dyn_code;

// Signatures of the generated routines (ARM procedure call standard). They are ARM code: call them
// only on an ARM machine.
// For i = 0..17: sample[i][sb] = output[i] + overlap[i]; overlap[i] = output[i + 18].
using T_overlap_add = void (*)(const int32_t* output, int32_t* overlap, int32_t* sample, uint32_t sb);
// For i = 0..17: sample[i][sb] = overlap[i]; overlap[i] = 0.
using T_overlap_flush = void (*)(int32_t* overlap, int32_t* sample, uint32_t sb);

// Each appends one function to the generator (not linked); sample is the 18 x 32 output matrix of
// one channel. Both loops handle two values per pass, nine passes.
void BuildOverlapAddRoutine(C_dyn_code& code);
void BuildOverlapFlushRoutine(C_dyn_code& code);
