// The program's entry: all of the work is the run driver's.
#include "cli/run_driver.h"

int main(int argc, char** argv) { RunProgram(argc, argv); }
