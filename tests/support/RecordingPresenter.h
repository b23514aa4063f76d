#pragma once

#include "shell/ErrorManager.h"
#include "shell/MessageBox.h"

#include <deque>
#include <mutex>
#include <vector>

namespace qv::test {

// Records every message box and answers with queued answers (else the box's default answer).
class RecordingPresenter final : public shell::MessagePresenter {
public:
    shell::MessageAnswer show(const shell::MessageBoxRequest& request) override;

    void queueAnswer(shell::MessageAnswer answer);
    std::vector<shell::MessageBoxRequest> shown() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<shell::MessageBoxRequest> m_shown;
    std::deque<shell::MessageAnswer> m_answers;
};

// An error manager over a recording presenter whose fatal messages are recorded instead of ending
// the process.
struct RecordingErrors {
    RecordingPresenter presenter;
    int fatalCount = 0;
    shell::ErrorManager errors{presenter, [this](const shell::MessageBoxRequest&) { ++fatalCount; }};
};

} // namespace qv::test
