// The overlap-add and overlap-flush routines, described instruction by instruction for C_dyn_code.
#include "audio/mp3/overlap_routines.h"

#include "base/dyncode/dyn_code.h"

namespace {

constexpr int kRowBytes = 32 * 4; // one row of the sample matrix
constexpr int kHalfBytes = 18 * 4;

} // namespace

// r0 output, r1 overlap, r2 sample, r3 subband.
void BuildOverlapAddRoutine(C_dyn_code& code) {
    code.BeginFunction(0);
    code.OpRegShift(DYN_ADD, 2, 2, 3, DYN_LSL, 2); // r2 = &sample[0][sb]
    code.OpImm(DYN_ADD, 3, 0, kHalfBytes);         // r3 = end of output[0..17]
    C_dyn_node* loop = code.NewLabel(true);
    code.OpImm(DYN_LDR, 5, 0, kHalfBytes); // output[i + 18]
    code.OpImm(DYN_LDR_POST, 4, 0, 4);     // output[i]
    code.OpImm(DYN_LDR, 8, 0, kHalfBytes); // output[i + 19]
    code.OpImm(DYN_LDR_POST, 7, 0, 4);     // output[i + 1]
    code.OpImm(DYN_LDR, 6, 1, 0);          // overlap[i]
    code.OpImm(DYN_LDR, 9, 1, 4);          // overlap[i + 1]
    code.OpRegShift(DYN_ADD, 4, 4, 6, DYN_LSL, 0);
    code.OpRegShift(DYN_ADD, 7, 7, 9, DYN_LSL, 0);
    code.OpImm(DYN_STR, 7, 2, kRowBytes);          // sample[i + 1][sb]
    code.OpImm(DYN_STR_POST, 4, 2, 2 * kRowBytes); // sample[i][sb], two rows on
    code.OpImm(DYN_STR, 8, 1, 4);                  // overlap[i + 1]
    code.OpImm(DYN_STR_POST, 5, 1, 8);             // overlap[i], two values on
    code.OpReg(DYN_CMP, DYN_NO_REG, 0, 3);
    code.Branch(DYN_B, DYN_NE, loop);
    code.EndFunction();
}

// r0 overlap, r1 sample, r2 subband.
void BuildOverlapFlushRoutine(C_dyn_code& code) {
    code.BeginFunction(0);
    code.OpRegShift(DYN_ADD, 1, 1, 2, DYN_LSL, 2); // r1 = &sample[0][sb]
    code.OpImm(DYN_MOV, 5, DYN_NO_REG, 0);
    code.OpImm(DYN_ADD, 2, 0, kHalfBytes); // r2 = end of overlap
    C_dyn_node* loop = code.NewLabel(true);
    code.OpImm(DYN_LDR, 4, 0, 4);
    code.OpImm(DYN_LDR, 3, 0, 0);
    code.OpImm(DYN_STR, 4, 1, kRowBytes);
    code.OpImm(DYN_STR_POST, 3, 1, 2 * kRowBytes);
    code.OpImm(DYN_STR, 5, 0, 4);
    code.OpImm(DYN_STR_POST, 5, 0, 8);
    code.OpReg(DYN_CMP, DYN_NO_REG, 0, 2);
    code.Branch(DYN_B, DYN_NE, loop);
    code.EndFunction();
}
