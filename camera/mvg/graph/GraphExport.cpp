#include "camera/mvg/graph/GraphExport.h"

#include "camera/mvg/system/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace mvg::graph {

namespace {

std::string graphText(const Pair_Set &edges)
{
    std::string text = "graph 1 {\nnode [shape=circle]\n";
    for (auto it = edges.rbegin(); it != edges.rend(); ++it)
        text += " n" + std::to_string(it->first) + " -- " + " n" + std::to_string(it->second) + "\n";
    text += "}\n";
    return text;
}

std::size_t nodeCount(const std::set<IndexT> &nodes, const Pair_Set &edges)
{
    std::set<IndexT> all = nodes;
    for (const Pair &edge : edges) {
        all.insert(edge.first);
        all.insert(edge.second);
    }
    return all.size();
}

// Waits for the child, killing it once the limit has passed; returns false
// when it had to be killed.
bool waitWithLimit(pid_t pid, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::chrono::milliseconds pause(1);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
            return true; // already reaped elsewhere (SIGCHLD ignored)
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// A path starting with "-" would be read as an option.
std::string asOperand(const std::string &path)
{
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// Runs the layout program with its standard streams on /dev/null; returns
// false when it ran past the limit and was killed.
bool runRenderer(const GraphvizRenderOptions &render, const std::string &input, const std::string &output)
{
    std::vector<std::string> args = {render.program, "-Tsvg", "-Goverlap=scale", "-Gsplines=false",
                                     "-o",           asOperand(output), asOperand(input)};
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return true;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return true; // missing program: nothing was drawn
    return waitWithLimit(pid, render.timeoutMs);
}

} // namespace

bool exportToGraphvizData(const std::string &pathWithoutSuffix, const std::set<IndexT> &nodes,
                          const Pair_Set &edges, const GraphvizRenderOptions &render)
{
    try {
        system::SaveFile file(pathWithoutSuffix);
        file.write(graphText(edges));
        if (!file.commit())
            return false;

        // A stale drawing of another graph would be worse than none.
        const std::string svg = pathWithoutSuffix + ".svg";
        std::remove(svg.c_str());
        if (nodeCount(nodes, edges) <= render.maxNodes && !render.program.empty()) {
            // A killed renderer may leave half a drawing.
            if (!runRenderer(render, pathWithoutSuffix, svg))
                std::remove(svg.c_str());
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace mvg::graph
