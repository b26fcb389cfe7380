#include "camera/mvg/system/C_Progress.h"

namespace mvg::system {

C_Progress::C_Progress(std::uint64_t expectedCount)
{
    m_expectedCount = expectedCount == 0 ? 1 : expectedCount;
}

void C_Progress::restart(std::uint64_t expectedCount, const std::string &)
{
    m_tic = 0;
    m_nextTicCount = 0;
    m_count = 0;
    m_expectedCount = expectedCount == 0 ? 1 : expectedCount;
}

bool C_Progress::isCanceled() const
{
    return false;
}

std::uint64_t C_Progress::operator+=(std::uint64_t n)
{
    const std::uint64_t now = m_count.fetch_add(n) + n;
    if (now >= m_nextTicCount.load())
        tick();
    return now;
}

void C_Progress::tick() {}

} // namespace mvg::system
