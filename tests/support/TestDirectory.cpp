#include "support/TestDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qv::test {

TestDirectory::TestDirectory() : m_previous(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    m_path = pattern;
    std::filesystem::create_directories(m_path / "config");
    std::filesystem::create_directories(m_path / "home");
    setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
    setenv("HOME", (m_path / "home").c_str(), 1);
    // The data home is not made: the programs make it when they are asked to use it.
    setenv("XDG_DATA_HOME", (m_path / "xdg-data").c_str(), 1);
    unsetenv("QUORVANE_DATA");
    std::filesystem::current_path(m_path);
}

TestDirectory::~TestDirectory() {
    std::error_code ignored;
    // Leaves the directory before deleting it; the error code keeps the destructor from throwing.
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TestDirectory::copyFixture(const std::filesystem::path& name) const {
    // Subdirectories of `name` are dropped: "a/b.tps" lands as "b.tps".
    const auto target = m_path / name.filename();
    std::filesystem::copy_file(testDataDir() / name, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

std::filesystem::path testDataDir() { return QV_TEST_DATA_DIR; }

} // namespace qv::test
