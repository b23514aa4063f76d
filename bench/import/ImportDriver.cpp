// `qv import` on its own, for timing the import where the qv program does not offer it yet.
#include "cli/CliContext.h"
#include "cli/Import.h"

#include <iostream>

int main(int argc, char** argv) {
    qv::cli::Arguments arguments;
    std::string error;
    if (!arguments.parse(argc, argv, 1, {}, error)) {
        std::cerr << error << '\n';
        return 2;
    }
    qv::cli::CliContext context(std::cout, std::cerr);
    return qv::cli::runImport(context, arguments);
}
