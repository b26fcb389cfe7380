#include "app/HolCommandLine.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase
{
    const char *name;
    QStringList arguments; // without the program path
    bool script;
    QString scriptPath;
    QString projectPath;
    bool advancedCrsMode;
};

void PrintTo(const CommandLineCase &c, std::ostream *os)
{
    *os << c.arguments.join(' ').toStdString();
}

class HolCommandLineParse : public ::testing::TestWithParam<CommandLineCase>
{
};

} // namespace

TEST_P(HolCommandLineParse, ReadsOptionsAndProject)
{
    const CommandLineCase &c = GetParam();
    const HolCommandLine commandLine =
        HolCommandLine::parse(QStringList{QStringLiteral("korvenda")} + c.arguments);
    EXPECT_EQ(commandLine.script, c.script);
    EXPECT_EQ(commandLine.scriptPath, c.scriptPath);
    EXPECT_EQ(commandLine.projectPath, c.projectPath);
    EXPECT_EQ(commandLine.advancedCrsMode, c.advancedCrsMode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HolCommandLineParse,
    ::testing::Values(
        CommandLineCase{"NoArguments", {}, false, "", "", false},
        CommandLineCase{"ScriptProjectAndArguments", {"--script", "s.js", "p.Kvp", "--", "a", "b"}, true, "s.js", "p.Kvp", false},
        // Without a project before "--" the first script argument takes its place.
        CommandLineCase{"ScriptArgumentTakesProjectPlace", {"--script", "s.js", "--", "a", "b"}, true, "s.js", "a", false},
        CommandLineCase{"ScriptOnly", {"--script", "s.js"}, true, "s.js", "", false},
        CommandLineCase{"ValueAfterEqualsSign", {"--script=s.js", "P.KVP"}, true, "s.js", "P.KVP", false},
        // Unknown options are ignored, parsing goes on.
        CommandLineCase{"UnknownOptionIgnored", {"--bogus", "--script", "s.js", "p.Kvp"}, true, "s.js", "p.Kvp", false},
        CommandLineCase{"MissingScriptValue", {"--script"}, true, "", "", false},
        CommandLineCase{"SingleDashIsNoOption", {"-script", "s.js"}, false, "", "s.js", false},
        CommandLineCase{"AdvancedCrsMode", {"--advanced-crs-mode"}, false, "", "", true},
        CommandLineCase{"OptionsAfterProject", {"p.Kvp", "--advanced-crs-mode", "--script", "s.js"}, true, "s.js", "p.Kvp", true},
        // After "--" nothing is an option.
        CommandLineCase{"NothingIsOptionAfterDoubleDash", {"--", "--script", "s.js"}, false, "", "--script", false}),
    [](const auto &info) { return std::string(info.param.name); });
