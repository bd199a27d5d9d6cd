#pragma once

#include <string>

// A pseudo-terminal whose master the test holds (non-blocking); the bridge under test
// opens SlavePath(), or a symlink to it, as its serial device.
class TestPty
{
public:
    TestPty();
    ~TestPty();
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;

    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }
    // Hangs the line up for whoever holds the slave.
    void CloseMaster();

private:
    int m_master = -1;
    std::string m_slavePath;
};
