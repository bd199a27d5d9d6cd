#include "platform/setting/RangeSweep.h"

namespace setting {

void RangeSweep::Advance()
{
    // Comparing before the step keeps the address from running past last, or wrapping.
    if (m_ranges[m_range].first + m_offset == m_ranges[m_range].last) {
        ++m_range;
        m_offset = 0;
    } else {
        ++m_offset;
    }
}

} // namespace setting
