#pragma once

#include "camera/mvg/system/C_Progress.h"

#include <mutex>
#include <ostream>
#include <string>

namespace mvg::system {

// A text progress bar of 50 stars under a 0-100 % scale. Increments may come from several
// threads; the stars are printed under the bar's mutex.
class C_Progress_display : public C_Progress
{
public:
    explicit C_Progress_display(std::uint64_t expectedCount, std::ostream &os, const std::string &message = {});

    // Resets the counts, keeps message when not empty, and prints the message and the scale.
    void restart(std::uint64_t expectedCount, const std::string &message = std::string()) override;

protected:
    void tick() override;

private:
    std::ostream &m_os;
    std::string m_msg;
    std::mutex m_mutex;
};

} // namespace mvg::system
