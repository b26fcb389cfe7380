#include "align/cudasift/cudaSiftH.h"

#include <cstdarg>
#include <cstdio>

namespace {

void appendf(std::string &out, const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

} // namespace

std::string FormatDeviceReport(const CudaDeviceReport &report)
{
    std::string out;
    appendf(out, "Device Number: %d\n", report.number);
    appendf(out, "  Device name: %s\n", report.name.c_str());
    appendf(out, "  Compute Capability: %d.%d\n", report.major, report.minor);
    appendf(out, "  Total Global Memory: %zu MB\n", report.totalGlobalMemory >> 20);
    appendf(out, "  Memory Bus Width (bits): %d\n", report.memoryBusWidth);
    appendf(out, "  L2 Cache Size: %d KB\n", report.l2CacheSize / 1024);
    appendf(out, "  Max Threads per Block: %d\n", report.maxThreadsPerBlock);
    appendf(out, "  Multiprocessor Count: %d\n\n", report.multiProcessorCount);
    return out;
}

std::string FormatSiftPoints(const SiftPointBuffer &buffer)
{
    std::string out;
    for (int i = 0; buffer.hostPoints && i < buffer.count; ++i) {
        const SiftPoint &p = buffer.hostPoints[i];
        appendf(out, "xpos         = %.2f\n", p.xpos);
        appendf(out, "ypos         = %.2f\n", p.ypos);
        appendf(out, "scale        = %.2f\n", p.scale);
        appendf(out, "sharpness    = %.2f\n", p.sharpness);
        appendf(out, "edgeness     = %.2f\n", p.edgeness);
        appendf(out, "orientation  = %.2f\n", p.orientation);
        appendf(out, "score        = %.2f\n", p.score);
        for (int j = 0; j < 8; ++j) {
            out += j == 0 ? "data = " : "       ";
            for (int k = 0; k < 16; ++k) {
                const float v = p.data[j + 8 * k];
                if (double(v) < 0.05)
                    out += " .   ";
                else
                    appendf(out, "%.2f ", v);
            }
            out += '\n';
        }
    }
    appendf(out, "Number of available points: %d\n", buffer.count);
    appendf(out, "Number of allocated points: %d\n", buffer.capacity);
    return out;
}
