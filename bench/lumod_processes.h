// portad and lumod (or a program that stands in for it) as processes on the simulated board,
// for the benchmarks that time what crosses from one daemon to the other: requests with the
// daemon key, process start and CPU time.
#pragma once

#include "../src/lumod/core/test/held_port.h"

#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumodbench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline const char* const kKey = "Bench-key-1";

// A port held for the rest of the program, which the daemons' Qt servers bind beside the
// holder.
inline int freePort()
{
    return heldPortForTheProgram();
}

inline size_t keepBody(void* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(static_cast<char*>(data), size * count);
    return size * count;
}

// One request with the daemon key; the body of the reply, empty on failure.
inline std::string request(int port, const char* method, const std::string& path,
                    const std::string& body = std::string())
{
    CURL* curl = curl_easy_init();
    std::string reply;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    curl_slist* headers = curl_slist_append(nullptr, (std::string("X-API-KEY: ") + kKey).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    if (!body.empty())
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    if (curl_easy_perform(curl) != CURLE_OK)
        reply.clear();
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

inline pid_t spawn(const std::vector<std::string>& args, const std::string& out)
{
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* f = fopen(out.c_str(), "w");
        dup2(fileno(f), 1);
        dup2(fileno(f), 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

inline double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15)
            stime = std::stoul(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// portad and lumod in a state folder of their own, for the whole program.
struct Daemons {
    fs::path state;
    int restPort = freePort();
    pid_t portad = -1;
    pid_t lumod = -1;
    pid_t fpgaManager = -1;

    // `lumodProgram`: the program in bin/ that runs as lumod; `lumodArgs`: more of its options,
    // from the state folder. With `withFpgaManager` the board answers FPGA image loads through
    // the manager files under a platform root of the state folder, which lumod is given (as the
    // run script does); without it a personality that loads its own design cannot start.
    using Arguments = std::function<std::vector<std::string>(const fs::path& state)>;
    explicit Daemons(const char* lumodProgram = "lumod", const Arguments& lumodArgs = nullptr,
                     bool withFpgaManager = false)
    {
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
        char pattern[] = "/tmp/lumodcore-bench-XXXXXX";
        state = mkdtemp(pattern);
        for (const char* d : {"config", "library", "presets", "log", "mnt", "html", "lumodlog"})
            fs::create_directories(state / d);
        std::ofstream(state / "mnt" / "daemonKey") << kKey << "\n";
        const std::string sim = (state / "kvx3sim").string();
        setenv("ORVU_KVX3_SIM", sim.c_str(), 1);
        setenv("ORVU_DAEMON_KEY_FILE", (state / "mnt" / "daemonKey").c_str(), 1);
        setenv("PORTAD_MOUNT_CONFIG_DIR", (state / "mnt").c_str(), 1);
        setenv("PORTAD_SHARED_FILES_DIR", ((state / "html").string() + "/").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CACHE_HOME", state.c_str(), 1);
        const std::string wsPort = std::to_string(freePort());
        setenv("LUMOD_WEBSOCKET_PORT", wsPort.c_str(), 1);
        setenv("PORTAD_LUMOD_WEBSOCKET_URL", ("ws://127.0.0.1:" + wsPort).c_str(), 1);
        std::system(((bin / "kvx3sim").string() + " -d " + sim + " init 0 >/dev/null").c_str());
        const std::string port = std::to_string(restPort);
        portad = spawn({(bin / "portad").string(), "-a", "127.0.0.1", "-p", port, "-c",
                        (state / "config").string(), "-L", (state / "library").string(), "-P",
                        (state / "presets").string(), "-l", (state / "log").string()},
                       (state / "portad.out").string());
        for (int i = 0; i < 200 && request(restPort, "GET", "/v2/system/status").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (withFpgaManager) {
            const fs::path root = state / "platform";
            const fs::path managerState = root / "sys/class/fpga_manager/fpga0/state";
            fs::create_directories(root);
            fpgaManager = spawn({(bin / "kvx3sim").string(), "-d", sim, "fpga", "0", root.string()},
                                (state / "fpgamanager.out").string());
            for (int i = 0; i < 200 && !fs::exists(managerState); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            setenv("ORVU_PLATFORM_ROOT", root.c_str(), 1);
        }
        std::vector<std::string> lumodCommand = {(bin / lumodProgram).string(), "-a", "127.0.0.1",
                                                 "-p", port, "-l", (state / "lumodlog").string()};
        if (lumodArgs) {
            const std::vector<std::string> more = lumodArgs(state);
            lumodCommand.insert(lumodCommand.end(), more.begin(), more.end());
        }
        lumod = spawn(lumodCommand, (state / "lumod.out").string());
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    ~Daemons()
    {
        for (pid_t p : {lumod, fpgaManager, portad}) {
            if (p <= 0)
                continue;
            kill(p, SIGINT);
            waitpid(p, nullptr, 0);
        }
        fs::remove_all(state);
    }
};

} // namespace lumodbench
