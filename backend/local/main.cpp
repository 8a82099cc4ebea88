#include "backend/local/config.h"
#include "backend/local/server.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

void usage() {
    std::cerr << "usage: keyglide-backend [--config FILE]\n"
                 "Serves the Auth (/auth/v1) and REST (/rest/v1) interfaces of the local backend "
                 "on 127.0.0.1.\nSettings come from FILE, the environment and the development "
                 "defaults, in that order.\n";
}

} // namespace

int main(int argc, char** argv) {
    std::string configFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
            configFile = argv[++i];
        } else {
            usage();
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    std::string error;
    const auto config = Config::load(configFile, error);
    if (!config) {
        std::cerr << "keyglide-backend: " << error << '\n';
        return 2;
    }

    // Termination signals are taken by one thread that stops the server cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Server server(*config);
    std::thread waiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    const bool served = server.listen();
    if (!served) {
        std::cerr << "keyglide-backend: cannot listen on 127.0.0.1:" << config->port << '\n';
        pthread_kill(waiter.native_handle(), SIGTERM);
    }
    waiter.join();
    return served ? 0 : 1;
}
