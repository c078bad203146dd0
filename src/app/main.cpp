/*
 * Hands the process arguments to the application runner and returns its exit code unchanged.
 */
#include "shell/Application.h"

int main(int argc, char** argv) { return qhfb::runApplication(argc, argv); }
