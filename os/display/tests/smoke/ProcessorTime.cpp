#include "os/display/tests/smoke/ProcessorTime.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace HA::SMOKE {

namespace {

// utime and stime of a /proc stat file; negative when it cannot be read.
std::chrono::milliseconds fromStat(const std::string& file)
{
    std::ifstream in(file);
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces and parentheses itself.
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 > stat.size())
        return std::chrono::milliseconds(-1);
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long long user = -1, system = -1;
    // After the name: state is field 3; utime and stime are 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            user = std::atoll(field.c_str());
        else if (number == 15)
            system = std::atoll(field.c_str());
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (user < 0 || system < 0 || ticksPerSecond <= 0)
        return std::chrono::milliseconds(-1);
    return std::chrono::milliseconds((user + system) * 1000 / ticksPerSecond);
}

}  // namespace

std::chrono::milliseconds processorTimeOf(pid_t pid)
{
    return fromStat("/proc/" + std::to_string(pid) + "/stat");
}

std::chrono::milliseconds processorTimeOfThread(pid_t tid)
{
    return fromStat("/proc/self/task/" + std::to_string(tid) + "/stat");
}

}  // namespace HA::SMOKE
