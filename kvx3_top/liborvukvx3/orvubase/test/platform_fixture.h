// A fixture tree used as the platform root for one test, and a command runner that answers
// from a table and records what was asked.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "system/orvucommandrunner.h"
#include "system/orvuplatformroot.h"
#include "tempdir.h"

class PlatformFixture
{
public:
    PlatformFixture() { orvu::setPlatformRoot(mDir.path()); }
    ~PlatformFixture() { orvu::setPlatformRoot(std::string()); }

    // Writes a file at an absolute platform path ("/proc/stat") inside the tree.
    void write(const std::string& absolutePath, const std::string& content) const
    {
        mDir.write(absolutePath.substr(1), content);
    }
    const std::string& root() const { return mDir.path(); }

private:
    TempDir mDir;
};

class FakeCommands
{
public:
    FakeCommands()
    {
        orvu::setCommandRunner([this](const std::string& command, int) {
            asked.push_back(command);
            orvu::CommandResult result;
            result.started = startable;
            result.finished = startable;
            const auto it = answers.find(command);
            if (it != answers.end())
                result.output = it->second;
            return result;
        });
    }
    ~FakeCommands() { orvu::setCommandRunner(nullptr); }

    std::map<std::string, std::string> answers;
    std::vector<std::string> asked;
    bool startable = true;
};
