// The program's entry point: the shell runs the player application.
#include "app/player_app.h"
#include "base/shell/shell_main.h"

int main(int argc, char** argv) {
    return ShellMain(argc, argv, CreateApplication);
}
