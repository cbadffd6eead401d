// The program's entry logic: single instance, signals and SDL, the command line, the application
// and its frame loop.
#pragma once

#include <string>

#include "base/shell/application.h"

using T_create_application = C_application* (*)();

// Runs the program; returns its exit code: 0 after a normal run and when another instance was
// running (it is asked to raise its window), 1 when create gives no application, 2 when the script
// named by TUNELOFT_SCRIPT is missing or has a bad line (the message names it).
int ShellMain(int argc, char** argv, T_create_application create);

// The command line as the application gets it: the arguments joined with one blank; a URL
// ("http://" in any case) keeps its slashes, a path is made absolute against current_folder (unless
// it starts with '/') and turned into the device form. Empty without arguments.
std::u16string BuildCommandLine(int argc, char** argv, const std::string& current_folder);
