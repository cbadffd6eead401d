// The XM loader.
#pragma once

#include "audio/module/module.h"

C_module_loader* CreateXmLoader();
