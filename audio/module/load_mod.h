// The MOD loaders: the 31-sample format with a channel signature and the older 15-sample format.
#pragma once

#include "audio/module/loader.h"

C_module_loader* CreateMod31Loader();
C_module_loader* CreateMod15Loader();
