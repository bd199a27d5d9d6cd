#pragma once

#include <string>

// A pseudo-terminal whose slave a bridge under test opens as its serial device; the
// test holds the master so the line stays up.
class TestPtyDevice
{
public:
    TestPtyDevice();
    ~TestPtyDevice();
    TestPtyDevice(const TestPtyDevice&) = delete;
    TestPtyDevice& operator=(const TestPtyDevice&) = delete;

    [[nodiscard]] bool Ok() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    std::string m_slavePath;
};
