#include <cstdio>

#include "quor/args.h"

int main(int argc, char** argv) {
    bool usageOnly = false;
    try {
        // A refused command line ends the run before anything else happens.
        quor::parseArgs(argc, argv, usageOnly);
    } catch (const quor::UsageError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    if (usageOnly) {
        quor::printUsage(stdout);
        return 0;
    }
    std::fputs("Cadrell Quor: the editor's windows are not built yet.\n", stderr);
    return 0;
}
