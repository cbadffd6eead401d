// The S3M loader, and the order compaction and letter commands that the IT loader shares.
#pragma once

#include "audio/module/loader.h"

C_module_loader* CreateS3mLoader();

// Orders at or above 254 are markers in S3M and IT, so no more patterns can be played.
constexpr uint32_t LETTER_FORMAT_MAX_PATTERNS = 254;

// Keeps the file orders for which keep(pattern) holds, in order, and maps every file order (all
// 256 places) to the index it plays from: the next kept order, or the end of the list. The first
// order kept after an end-of-song marker (255) starts again from the initial speed and tempo.
template <typename T_keep>
uint32_t CompactOrders(C_module& m, const uint8_t* file_orders, uint32_t count, uint8_t order_map[256],
                       T_keep keep) {
    uint32_t kept = 0;
    bool marker = false;
    for (uint32_t i = 0; i < 256; ++i) {
        order_map[i] = uint8_t(kept);
        if (i < count && file_orders[i] == 255)
            marker = kept > 0;
        if (i < count && kept < MODULE_MAX_ORDERS && keep(file_orders[i])) {
            m.orders[kept].restart = marker ? 1 : 0;
            m.orders[kept++].pattern = file_orders[i];
            marker = false;
        }
    }
    m.order_count = kept;
    return kept;
}

// Writes the letter command c (A = 1) with parameter p in the S3M form, which is also IT's with old
// effects; it_effects gives IT's newer forms. s3m gives S3M's own: V doubled like its global
// volume, and no tempo slides.
void WriteLetterCommand(C_packed_row_writer& w, uint8_t c, uint8_t p, const uint8_t order_map[256],
                        bool it_effects, bool s3m);
