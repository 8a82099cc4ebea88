#pragma once

#include <QByteArray>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A server the test starts (Xvfb, dbus-daemon) that writes one line to a pipe it is given once it
// accepts clients. Quiet, and gone with the test even when the test is killed.
struct ReadyDaemon {
    pid_t pid = -1;
    // What it wrote, newline included; a daemon that never got ready was stopped (pid -1).
    QByteArray line;

    bool isReady() const { return pid > 0; }

    // `arguments` get the number of the pipe's end to write to.
    static ReadyDaemon start(const QByteArray& program,
                             const std::function<std::vector<QByteArray>(int)>& arguments,
                             int timeoutMs) {
        ReadyDaemon daemon;
        int fds[2];
        if (pipe(fds) != 0) {
            return daemon;
        }
        const std::vector<QByteArray> words = arguments(fds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.constData()));
        for (const QByteArray& word : words) {
            argv.push_back(const_cast<char*>(word.constData()));
        }
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execv(program.constData(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return daemon;
        }
        pollfd reader{fds[0], POLLIN, 0};
        while (!daemon.line.endsWith('\n') && poll(&reader, 1, timeoutMs) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1) {
                break;
            }
            daemon.line += c;
        }
        close(fds[0]);
        if (daemon.line.endsWith('\n')) {
            daemon.pid = pid;
        } else {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return daemon;
    }
};
