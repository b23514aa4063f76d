#pragma once

#include <filesystem>

namespace qv::test {

// A fresh temporary directory that is the current directory for the lifetime of the object, with
// fresh configuration and home directories beneath it. The previous directory and environment come back
// when it ends.
class TestDirectory final {
public:
    TestDirectory();
    ~TestDirectory();
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path configDir() const { return m_path / "config" / "quorvane"; }

    // Copies a fixture from tests/data into the directory (fixtures are never opened in place).
    std::filesystem::path copyFixture(const std::filesystem::path& name) const;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

std::filesystem::path testDataDir();

} // namespace qv::test
