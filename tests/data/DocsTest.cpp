// The man page and the bash completion against what `ambimux --help` says: every command
// and option the program takes is documented and completed, and nothing it no longer takes.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "support/CommandTest.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using Words = std::set<std::string>;
using testwave::TempDir;

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Help {
    Words commands;
    Words options;
    Words valued;  // the options a value follows
};

// The "Options:" and "Subcommands:" blocks of CLI11's help: the first word of each entry,
// its option names split at the commas, then the type of its value if it takes one
// ("-o,--output TEXT REQUIRED", "--bits INT [16]", "--quad Excludes: --bformat").
Help HelpOf(const std::vector<std::string>& args) {
    const testwave::Ran ran = testwave::RunProgram(testwave::AmbimuxLine(args));
    EXPECT_EQ(ran.status, 0) << ran.err;
    Help help;
    std::istringstream lines(ran.out);
    Words* block = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Options:")
            block = &help.options;
        else if (line == "Subcommands:")
            block = &help.commands;
        else if (line.empty() || line[0] != ' ')
            block = nullptr;
        else if (block != nullptr) {
            static const std::regex type(R"([A-Z]+(:.*)?)");
            std::istringstream entry(line);
            std::string first;
            std::string second;
            entry >> first >> second;
            const bool valued = std::regex_match(second, type) && second != "REQUIRED";
            std::istringstream names(first);
            for (std::string name; std::getline(names, name, ',');) {
                block->insert(name);
                if (valued && block == &help.options) help.valued.insert(name);
            }
        }
    }
    return help;
}

struct ManPage {
    Words commands;                        // the .SS headings under COMMANDS
    std::map<std::string, Words> options;  // heading -> the options its .TP items name
};

ManPage ReadManPage() {
    static const std::regex option(R"(--?[A-Za-z][-A-Za-z0-9]*)");
    ManPage page;
    std::istringstream lines(
        std::regex_replace(Slurp(AMBIMUX_MAN_PAGE), std::regex(R"(\\-)"), "-"));
    std::string section;
    std::string heading;
    bool item = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            section = heading = line.substr(4);
        } else if (line.rfind(".SS ", 0) == 0) {
            heading = line.substr(4);
            if (section == "COMMANDS") page.commands.insert(heading);
        } else if (item) {
            for (std::sregex_iterator m(line.begin(), line.end(), option), end; m != end; ++m)
                page.options[heading].insert(m->str());
        }
        item = line == ".TP";
    }
    return page;
}

// What Tab offers after `ambimux words...` in `cwd`, through the function the script
// registers for ambimux, as bash calls it.
Words Complete(const std::vector<std::string>& words, const std::string& cwd = ".") {
    const std::string script =
        "source \"$1\"; registered=$(complete -p ambimux) || exit 1; fn=${registered##*-F }; "
        "fn=${fn%% *}; cd \"$2\" || exit 1; COMP_WORDS=(ambimux \"${@:3}\"); "
        "COMP_CWORD=$(($# - 2)); \"$fn\"; printf '%s\\n' \"${COMPREPLY[@]}\"";
    std::vector<std::string> argv{"bash", "-c", script, "bash", AMBIMUX_COMPLETION, cwd};
    argv.insert(argv.end(), words.begin(), words.end());
    const testwave::Ran ran = testwave::RunProgram(argv);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    Words offered;
    std::istringstream lines(ran.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.insert(line);
    return offered;
}

TEST(ManPage, NamesEveryCommandAndOptionTheProgramTakesAndNoOther) {
    const Help top = HelpOf({"--help"});
    const ManPage page = ReadManPage();
    ASSERT_FALSE(top.commands.empty());
    EXPECT_EQ(page.commands, top.commands) << "data/ambimux.1.in: its COMMANDS";
    EXPECT_EQ(page.options.at("OPTIONS"), top.options) << "data/ambimux.1.in: its OPTIONS";
    for (const std::string& command : top.commands) {
        Words options = HelpOf({command, "--help"}).options;
        // Every command takes these; the page says so once, under OPTIONS.
        EXPECT_EQ(options.erase("-h") + options.erase("--help"), 2u) << command;
        EXPECT_EQ(page.options.count(command) ? page.options.at(command) : Words{}, options)
            << "data/ambimux.1.in: its " << command << " section against `ambimux " << command
            << " --help`";
    }
}

TEST(Completion, OffersEveryCommandAndOptionTheProgramTakesAndNoOther) {
    const Help top = HelpOf({"--help"});
    EXPECT_EQ(Complete({""}), top.commands) << "data/ambimux.bash";
    EXPECT_EQ(Complete({"-"}), top.options) << "data/ambimux.bash";
    for (const std::string& command : top.commands)
        EXPECT_EQ(Complete({command, "-"}), HelpOf({command, "--help"}).options)
            << "data/ambimux.bash: the options of " << command;
}

// Inputs are wave files, or folders on the way to them; an output (a file or a picture)
// may have any name; a batch's folders are folders; any other value is no file name at all.
TEST(Completion, OffersWaveFilesForInputsAnyFileForTheOutputAndNoFileForOtherValues) {
    const TempDir dir;
    for (const char* name : {"w.wav", "X.WAV", "take 2.amb", "notes.txt", "w.wav.bak"})
        testwave::WriteFile(dir / name, {});
    std::filesystem::create_directory(dir / "takes");
    const std::string cwd = dir.path().string();
    const Words waves{"w.wav", "X.WAV", "take 2.amb", "takes"};
    const Words all{"w.wav", "X.WAV", "take 2.amb", "takes", "notes.txt", "w.wav.bak"};

    for (const std::string& command : HelpOf({"--help"}).commands) {
        EXPECT_EQ(Complete({command, ""}, cwd), waves) << command;
        EXPECT_EQ(Complete({command, "w.wav", "X.WAV", ""}, cwd), waves) << command;
        EXPECT_EQ(Complete({command, "ta"}, cwd), (Words{"take 2.amb", "takes"})) << command;
        const Help help = HelpOf({command, "--help"});
        for (const std::string& option : help.options) {
            const bool output =
                option == "-o" || option == "--output" || option == "--png" || option == "--matrix";
            const bool folder = option == "--batch" || option == "--out-dir";
            const Words expected = !help.valued.count(option) ? waves
                                   : output                   ? all
                                   : folder                   ? Words{"takes"}
                                                              : Words{};
            EXPECT_EQ(Complete({command, "w.wav", option, ""}, cwd), expected)
                << "data/ambimux.bash: after `" << command << " " << option << "`";
        }
    }
}

// The manual's EXIT STATUS names each status the command has, and no other: those of
// cli/Status.h, and a stop by Ctrl-C or SIGTERM as 128 and the signal's number.
TEST(ManPage, ListsEveryExitStatusTheCommandHasAndNoOther) {
    std::istringstream lines(Slurp(AMBIMUX_MAN_PAGE));
    std::set<int> listed;
    bool section = false;
    bool item = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH ", 0) == 0) section = line == ".SH \"EXIT STATUS\"";
        if (section && item) {
            static const std::regex number(R"(\b[0-9]+\b)");
            for (std::sregex_iterator m(line.begin(), line.end(), number), end; m != end; ++m)
                listed.insert(std::stoi(m->str()));
        }
        item = line == ".TP";
    }
    std::set<int> statuses(cli::kStatuses.begin(), cli::kStatuses.end());
    statuses.insert(cli::StatusOfSignal(SIGINT));
    statuses.insert(cli::StatusOfSignal(SIGTERM));
    EXPECT_EQ(listed, statuses) << "data/ambimux.1.in: its EXIT STATUS";
}

}  // namespace
