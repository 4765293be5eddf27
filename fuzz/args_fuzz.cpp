// The command line, one argument per zero-separated piece of the input: it
// is read into options or refused with a usage error that says why; no
// other failure comes out.
#include "fuzz/fuzz_input.h"
#include "quor/app/args.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    std::vector<std::string> args{"cadrell-quor"};
    while (!input.empty() && args.size() < 64) args.push_back(input.takeLine());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    bool usageOnly = false;
    try {
        quor::QuorOptions options = quor::parseArgs(int(argv.size()), argv.data(), usageOnly);
        (void)options.scripted();
    } catch (const quor::UsageError& refusal) {
        fuzz::check(refusal.what()[0] != '\0', "a refused command line says why");
    }
    return 0;
}
