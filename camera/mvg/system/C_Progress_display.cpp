#include "camera/mvg/system/C_Progress_display.h"

namespace mvg::system {

C_Progress_display::C_Progress_display(std::uint64_t expectedCount, std::ostream &os, const std::string &message)
    : C_Progress(expectedCount), m_os(os), m_msg(message)
{
}

void C_Progress_display::restart(std::uint64_t expectedCount, const std::string &message)
{
    C_Progress::restart(expectedCount, message);
    if (!message.empty())
        m_msg = message;
    m_os << m_msg << "0%   10   20   30   40   50   60   70   80   90   100%\n"
         << "|----|----|----|----|----|----|----|----|----|----|" << std::endl;
}

void C_Progress_display::tick()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t expected = m_expectedCount.load();
    const auto needed = static_cast<std::uint32_t>(double(m_count.load()) / double(expected) * 50.0);
    do
    {
        m_os << '*' << std::flush;
    } while (++m_tic < needed);
    m_nextTicCount = static_cast<std::uint64_t>(double(m_tic.load()) / 50.0 * double(expected));
    if (m_count.load() == expected)
    {
        if (m_tic.load() <= 50)
            m_os << '*';
        m_os << std::endl;
    }
}

} // namespace mvg::system
