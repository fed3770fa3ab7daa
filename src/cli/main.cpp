/*
 * Passes the command line to runLumarekFlash() and returns its result as the exit status.
 */
#include "CliMain.h"

int main(int argc, char **argv) { return runLumarekFlash(argc, argv); }
