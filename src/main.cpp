/*
 * Passes the command line unchanged to runLumarek, whose result becomes the exit status.
 */
#include "app/Main.h"

int main(int argc, char **argv) { return runLumarek(argc, argv); }
