/*
 * Checks the shell command runner (captured output, time limit, replacement by canned answers) and
 * the root prefix put before platform paths. The runner tests start real shell commands except
 * where FakeCommands stands in.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform_fixture.h"
#include "system/orvucommandrunner.h"
#include "system/orvuplatformroot.h"

namespace {

TEST(CommandRunner, RunsShellAndCollectsStandardOutput)
{
    const orvu::CommandResult result = orvu::runCommand("printf 'a\\nb\\n'; echo err >&2", 5000);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.output, "a\nb\n");

    const orvu::CommandResult silent = orvu::runCommand("true", -1);
    EXPECT_TRUE(silent.finished);
    EXPECT_EQ(silent.output, "");
}

TEST(CommandRunner, KillsCommandAtTimeLimit)
{
    const auto t0 = std::chrono::steady_clock::now();
    // With exec, sleep takes over the shell's own process, so ending that one process ends the
    // whole command. The upper bound below shows that the 10 s sleep was cut short.
    const orvu::CommandResult result = orvu::runCommand("echo early; exec sleep 10", 200);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.finished);
    EXPECT_GE(ms, 190);
    EXPECT_LT(ms, 5000);
}

TEST(CommandRunner, ReplacementAnswersInstead)
{
    FakeCommands fake;
    fake.answers["uname -m"] = "arm64";
    EXPECT_EQ(orvu::runCommand("uname -m", 10).output, "arm64");
    EXPECT_EQ(fake.asked.size(), 1u);
}

TEST(PlatformRoot, PrefixesAbsolutePaths)
{
    orvu::setPlatformRoot("/fixture/root/");
    EXPECT_EQ(orvu::platformPath("/proc/stat"), "/fixture/root/proc/stat");
    orvu::setPlatformRoot("/");
    EXPECT_EQ(orvu::platformPath("/proc/stat"), "/proc/stat");
    // An empty root drops the explicit setting, which lets the environment variable decide; with
    // that unset too, the root is "/".
    orvu::setPlatformRoot(std::string());
    setenv("ORVU_PLATFORM_ROOT", "/env/root", 1);
    EXPECT_EQ(orvu::platformRoot(), "/env/root");
    EXPECT_EQ(orvu::platformPath("/sys/x"), "/env/root/sys/x");
    unsetenv("ORVU_PLATFORM_ROOT");
    EXPECT_EQ(orvu::platformRoot(), "/");
}

}  // namespace
