/*
 * Passes the command line to Main_run, whose result becomes the exit status.
 */
#include "main.h"

int main(int argc, char** argv) {
    return Main_run(argc, argv);
}
