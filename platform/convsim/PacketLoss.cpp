/*
 * Loses a datagram when a fresh uniform draw from [0, 1) falls below the fraction.
 */
#include "platform/convsim/PacketLoss.h"

namespace convsim {

PacketLoss::PacketLoss(double fraction) : m_fraction(fraction), m_random(std::random_device{}()) {}

bool PacketLoss::Drop()
{
    return m_fraction > 0.0 && m_uniform(m_random) < m_fraction;
}

} // namespace convsim
