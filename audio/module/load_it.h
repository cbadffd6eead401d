// The IT loader and the mapping of C5 speeds onto the linear tuning.
#pragma once

#include "audio/module/loader.h"

C_module_loader* CreateItLoader();

// The note and finetune of linear mode nearest to a sample's C5 speed: answers the finetune and
// sets relative_note to the note's distance from note 48.
uint16_t FindLinearFinetune(uint32_t c5_speed, int8_t& relative_note);
