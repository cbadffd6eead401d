// The program version, as shown to the user and sent to our services.
#pragma once

#define VERSION_MAJOR 2
#define VERSION_MINOR 10
