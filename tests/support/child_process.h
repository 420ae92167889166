// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program of the build as a process of its own, in a directory of
// the test's, with extra environment and its output in files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace hidvarnok::test {

inline pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const std::vector<std::string>& env, const std::filesystem::path& out,
                   const std::filesystem::path& err)
{
    // Emptied before the fork: a reader that looks at once never sees the
    // output of an earlier program written to the same files.
    for (const std::filesystem::path& file : {out, err})
        std::ofstream(file, std::ios::trunc);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        for (const std::string& assignment : env)
            putenv(const_cast<char*>(assignment.c_str()));
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

}  // namespace hidvarnok::test
