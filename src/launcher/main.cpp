/*
 * Hands the process's arguments to cli_main and exits with its result.
 */
#include "launcher/launcher.h"

int main(int argc, char** argv) { return quarvel::cli_main(argc, argv); }
