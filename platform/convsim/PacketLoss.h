#pragma once

#include <random>

namespace convsim {

// Decides which datagrams a lossy network loses: each one independently, with the
// given probability.
class PacketLoss
{
public:
    explicit PacketLoss(double fraction);

    [[nodiscard]] bool Drop();

private:
    double m_fraction;
    std::mt19937_64 m_random;
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
};

} // namespace convsim
