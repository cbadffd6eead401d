// The XM loader.
#pragma once

#include "audio/module/loader.h"

C_module_loader* CreateXmLoader();
