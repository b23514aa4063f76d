/*
 * Each request is recorded before its answer is chosen, first in, first out, and the mutex covers
 * both lists so that threads may show, queue and read at once.
 */
#include "support/RecordingPresenter.h"

namespace qv::test {

shell::MessageAnswer RecordingPresenter::show(const shell::MessageBoxRequest& request) {
    std::lock_guard lock(m_mutex);
    m_shown.push_back(request);
    if (m_answers.empty()) {
        return request.defaultAnswer;
    }
    const auto answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void RecordingPresenter::queueAnswer(shell::MessageAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

// Returns a copy, which later boxes do not change.
std::vector<shell::MessageBoxRequest> RecordingPresenter::shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void RecordingPresenter::clear() {
    std::lock_guard lock(m_mutex);
    m_shown.clear();
    m_answers.clear();
}

} // namespace qv::test
