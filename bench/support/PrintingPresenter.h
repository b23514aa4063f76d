#pragma once

#include "shell/MessageBox.h"

#include <cstdio>

namespace qv::bench {

// Benchmarks answer every message box with its default and print it to standard error.
class PrintingPresenter final : public shell::MessagePresenter {
public:
    shell::MessageAnswer show(const shell::MessageBoxRequest& request) override {
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return request.defaultAnswer;
    }
};

} // namespace qv::bench
