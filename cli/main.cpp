// The `ambimux` command: joins the mono files of an Ambisonic recording into one B-format,
// AmbiX or quad file, converts, splits and describes wave files, and joins whole cards of
// takes, from a shell, over the same engine as the window.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "bformat/Choices.h"
#include "cli/AFormat.h"
#include "cli/Batch.h"
#include "cli/Check.h"
#include "cli/Commands.h"
#include "cli/Convert.h"
#include "cli/Info.h"
#include "cli/Inputs.h"
#include "cli/Report.h"
#include "cli/Sets.h"
#include "cli/Signals.h"
#include "cli/Status.h"
#include "cli/Stdout.h"
#include "cli/Texts.h"
#include "takes/TakeSets.h"
#include "wave/FumaSets.h"
#include "wave/SampleFormat.h"

namespace {

// More than any set has, so that a count past the largest is told with the table of sets.
constexpr int kMaxInputs = 64;

// The inputs in FuMa order, as join and peak both take them; their count is checked
// against the sets, so that a wrong one is told with the table.
CLI::Option* AddInputs(CLI::App& command, std::vector<std::string>& names) {
    return command
        .add_option("W X Y Z ...", names,
                    "3 to 16 mono wave files in FuMa order, the count saying which set: "
                    "W X Y Z for the first order (see the manual for the others); 16-, 24- or "
                    "32-bit integer or 32- or 64-bit float, RIFF, RF64 or BW64. A take split "
                    "across files is one input, its files joined by '+'")
        ->required()
        ->expected(1, kMaxInputs);
}

// Join also takes one input alone, to find the rest of its set by name, or folders of
// sets with --batch; then neither inputs nor -o are named. The folders may stand anywhere
// among the options, as the inputs may: --batch takes what follows it up to the next option,
// and the words left over are folders too, so that an option after it is an option.
void AddBatch(CLI::App& join, CLI::Option* inputs, std::vector<std::string>& names,
              CLI::Option* output, cli::BatchOptions& batch) {
    inputs->required(false);
    output->required(false);
    CLI::Option* folders =
        join.add_option("--batch", batch.folders,
                        "join every complete set of channel files found in these folders")
            ->expected(0, CLI::detail::expected_max_vector_size);
    CLI::Option* outDir =
        join.add_option("--out-dir", batch.outDir,
                        "with --batch: the folder that gets a TAKE.amb for each set found")
            ->check(CLI::Validator(
                [](const std::string& name) {
                    return name.empty() ? cli::Say<cli::Text::OutDirEmpty>() : std::string();
                },
                ""));
    CLI::Option* jobs =
        join.add_option("-j,--jobs", batch.jobs, "with --batch: how many takes to join at once")
            ->check(CLI::Validator(
                [](const std::string& n) {
                    unsigned count = 0;
                    const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), count);
                    return error == std::errc() && end == n.data() + n.size() && count > 0
                               ? std::string()
                               : cli::Say<cli::Text::JobsCount>();
                },
                ""));
    // Checked here rather than declared to CLI11, which would crowd every option's help.
    join.callback([folders, inputs, output, outDir, jobs, &names, &batch] {
        if (*folders) {
            if (*output) throw CLI::ExcludesError("--batch", output->get_name());
            std::erase(batch.folders, std::string());
            batch.folders.insert(batch.folders.end(), names.begin(), names.end());
            names.clear();
            if (batch.folders.empty())
                throw CLI::ValidationError("--batch", cli::Say<cli::Text::BatchNeedsFolders>());
            for (const std::string& folder : batch.folders) {
                std::error_code ec;
                if (std::filesystem::is_regular_file(folder, ec))
                    throw CLI::ValidationError("--batch",
                                               cli::Say<cli::Text::BatchOfAFile>(folder));
            }
            if (!*outDir) throw CLI::RequiredError("--out-dir");
            return;
        }
        for (const CLI::Option* batchOnly : {outDir, jobs})
            if (*batchOnly) throw CLI::RequiresError(batchOnly->get_name(), "--batch");
        if (!*inputs) throw CLI::RequiredError(inputs->get_name());
        if (!*output) throw CLI::RequiredError("--output");
    });
}

// The most a level can sensibly change by: far past any recording's range either way,
// short of what makes every sample 0 or infinite.
constexpr double kMostGainDb = 200;

// A decimal number of decibels: digits, a sign and a point, nothing else. Hexadecimal,
// exponents, "nan" and "inf", which a number parser would take, are no level a user means.
// A whole part too long for a double is refused before it is read; a number too small for
// one is 0 dB.
std::optional<double> DecibelsIn(const std::string& text) {
    const std::string_view digits = "0123456789";
    const std::size_t at = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    const std::string_view rest = std::string_view(text).substr(at);
    const std::size_t point = rest.find('.');
    const bool decimal =
        rest.find_first_not_of(".0123456789") == std::string_view::npos &&
        rest.find_first_of(digits) != std::string_view::npos &&
        (point == std::string_view::npos || rest.find('.', point + 1) == std::string_view::npos);
    if (!decimal) return std::nullopt;
    const std::string_view whole = rest.substr(0, point);
    const std::size_t lead = std::min(whole.find_first_not_of('0'), whole.size());
    if (whole.size() - lead > std::numeric_limits<double>::max_exponent10) return std::nullopt;
    double db = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), db);
    if (text.starts_with('-')) db = -db;
    if (std::abs(db) > kMostGainDb) return std::nullopt;
    return db;
}

void AddGain(CLI::App& command, double& db) {
    command
        .add_option_function<std::string>(
            "--gain", [&db](const std::string& text) { db = *DecibelsIn(text); },
            "multiply every channel by DB decibels (negative to lower the level), -200 to 200")
        ->type_name("DB")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return DecibelsIn(text) ? std::string() : cli::Say<cli::Text::GainProblem>();
            },
            ""));
}

const std::map<std::string, bformat::Convention> kConventions = {
    {"ambix", bformat::Convention::Ambix}, {"fuma", bformat::Convention::Fuma}};

// CLI11's check of a word against the words an option takes, its refusal in our words:
// the word given, and the words taken.
template <cli::Text refusal>
CLI::Validator OneOf(const CLI::Validator& check) {
    return CLI::Validator(
        [check](std::string& word) {
            const std::string given = word;
            return check(word).empty() ? std::string() : cli::Say<refusal>(given);
        },
        "");
}

CLI::Validator ConventionNamed() {
    return OneOf<cli::Text::NoConvention>(CLI::CheckedTransformer(kConventions, CLI::ignore_case));
}

void AddFrom(CLI::App& command, std::optional<bformat::Convention>& from, const char* what) {
    command.add_option("--from", from, what)->type_name("CONVENTION")->transform(ConventionNamed());
}

// Words as prose lists them: "a, b or c".
std::string ListOf(const std::vector<std::string>& words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i)
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return list;
}

// What --bits names: the sample choices but the inputs' widest, which is its default.
std::vector<std::string> BitsNames() {
    std::vector<std::string> names;
    for (const bformat::SampleChoice& c : bformat::kSampleChoices)
        if (c.samples) names.emplace_back(c.name);
    return names;
}

void AddBits(CLI::App& command, std::optional<wave::SampleFormat>& samples, const char* byDefault) {
    const std::vector<std::string> names = BitsNames();
    command
        .add_option_function<std::string>(
            "--bits",
            [&samples](const std::string& name) {
                for (const bformat::SampleChoice& c : bformat::kSampleChoices)
                    if (c.samples && c.name == name) samples = c.samples;
            },
            "the output's samples: " + ListOf(names) +
                " (bits of integer, or 32-bit float); by default " + byDefault)
        ->type_name("BITS")
        ->check(CLI::Validator(
            [names](const std::string& name) {
                return std::ranges::find(names, name) != names.end()
                           ? std::string()
                           : cli::Say<cli::Text::NoBits>(name, ListOf(names));
            },
            ""));
}

// A flag that asks for an output form by its name: --quad, --ambix.
CLI::Option* AddFormFlag(CLI::App& command, bformat::Form& chosen, bformat::Form form,
                         const char* help) {
    return command.add_flag_callback(
        "--" + std::string(bformat::Described(form).name), [&chosen, form] { chosen = form; },
        help);
}

// A flag that turns `setting` off: --no-dither, --no-sync ...
void AddOff(CLI::App& command, const char* name, bool& setting, const char* help) {
    command.add_flag_callback(
        name, [&setting] { setting = false; }, help);
}

// What join and convert may say their inputs are besides FuMa and AmbiX: a tetrahedral
// microphone's capsules.
constexpr const char* kAFormat = "a-format";

CLI::Validator Above(double least, double most, const std::string& what) {
    return CLI::Validator(
        [least, most, what](const std::string& text) {
            double value = 0;
            const bool number = CLI::detail::lexical_cast(text, value);
            return number && value > least && value <= most ? std::string() : what;
        },
        "");
}

// The options that say how capsules become B-format, each for --from a-format only.
void AddCapsules(CLI::App& command, cli::CapsuleOptions& o) {
    command
        .add_option("--capsules", o.capsules,
                    "with --from a-format: which capsule each input is, four names separated by "
                    "commas; FLU,FRD,BLD,BRU (front-left-up, front-right-down, back-left-down, "
                    "back-right-up) unless given, or any order of those or of FLD,FRU,BLU,BRD")
        ->type_name("LIST");
    command.add_flag("--inverted", o.inverted,
                     "with --from a-format: the microphone hung upside down");
    command
        .add_option("--matrix", o.matrix,
                    "with --from a-format: a measured matrix instead of ideal cardioids: a text "
                    "file of four rows (W, X, Y, Z, in FuMa's scale) of four numbers, one for "
                    "each input in the order given")
        ->type_name("FILE");
    command
        .add_option("--radius", o.radiusMm,
                    "with --from a-format: the capsules' distance from the centre, in mm, for "
                    "which the high frequencies are corrected; none are without it")
        ->type_name("MM");
    command
        .add_option("--hpf", o.highPass,
                    "with --from a-format: a high-pass at HZ against wind and handling noise")
        ->type_name("HZ")
        ->check(
            Above(0, std::numeric_limits<double>::max(), cli::Say<cli::Text::FrequencyOption>()));
}

// The request's A-format from the options, or the exit status of a matrix that cannot be
// read; none asked for where `from` is not a-format. Checked here rather than declared to
// CLI11, which would crowd the options' help.
std::optional<int> TakeCapsules(const std::string& from, const cli::CapsuleOptions& o,
                                const char* command, std::optional<dsp::AFormat>& aformat) {
    if (from != kAFormat) {
        if (cli::AnyGiven(o)) cli::Misused(cli::Say<cli::Text::CapsuleOptionsAlone>(), command);
        return std::nullopt;
    }
    if (!o.capsules.empty() && !o.matrix.empty())
        cli::Misused(cli::Say<cli::Text::MatrixWithCapsules>(), command);
    auto taken = cli::AFormatOf(o, command);
    if (const int* refused = std::get_if<int>(&taken)) return *refused;
    aformat = std::get<dsp::AFormat>(taken);
    return std::nullopt;
}

// What runs a subcommand once the command line is parsed; each subcommand's options live
// in what it captures.
using Run = std::function<int()>;

// Join's command line: the job its options bind onto, and what is told apart only once
// all of it is read.
struct JoinLine {
    cli::JoinJob job;
    cli::BatchOptions batch;
    std::string from;
    cli::CapsuleOptions capsules;
    std::string tracks;
};

// `FIRST-LAST`, the numbers of as many tracks as a set has channels; none for anything else.
std::optional<takes::Tracks> TracksNamed(const std::string& text) {
    const std::size_t dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? "" : text.substr(dash + 1);
    const auto number = [](const std::string& digits) -> std::size_t {
        const bool plain = !digits.empty() && digits.size() <= 2 &&
                           digits.find_first_not_of("0123456789") == std::string::npos;
        return plain ? std::stoul(digits) : 0;
    };
    const takes::Tracks tracks{number(first), number(last)};
    if (tracks.first == 0 || tracks.last < tracks.first ||
        tracks.last > wave::kFumaLetters.size() || !wave::FumaSet(tracks.last - tracks.first + 1))
        return std::nullopt;
    return tracks;
}

std::string TracksProblem() {
    std::string counts;
    for (const std::string_view set : wave::FumaSets())
        counts += (counts.empty() ? "" : ", ") + std::to_string(set.size());
    return cli::Say<cli::Text::TracksOption>(counts);
}

// What join writes: the layout, the samples, the level and what goes with them.
void AddJoinOutput(CLI::App& command, bformat::Request& r) {
    CLI::Option* quad =
        AddFormFlag(command, r.form, bformat::Form::Quad,
                    "mark the output as quad PCM (front left, front right, back left, back "
                    "right) instead of B-format");
    AddFormFlag(command, r.form, bformat::Form::Ambix,
                "write AmbiX (ACN order, SN3D weights, plain PCM or float) instead of FuMa; for "
                "the full-sphere sets of 4, 9 or 16 inputs")
        ->excludes(quad);
    AddGain(command, r.gainDb);
    AddBits(command, r.samples,
            "the inputs' widest format, which holds every input sample exactly");
    AddOff(command, "--no-dither", r.dither,
           "round to fewer bits plainly, without the default triangular dither");
    AddOff(command, "--no-sync", r.sync,
           "for scratch work: put OUT in place without waiting for the disk; a crash or power "
           "cut soon after may leave it empty or partial");
    AddOff(command, "--no-metadata", r.metadata,
           "write the bare layout, without W's bext (time code) and iXML");
    command.add_flag("--normalise", r.normalise,
                     "measure the peak first and scale by the gain it gives (clipped)");
}

// What join's inputs are.
void AddJoinInputs(CLI::App& command, JoinLine& j) {
    command
        .add_option("--from", j.from,
                    "a-format: the inputs are a tetrahedral microphone's four capsules, written "
                    "as first-order B-format; ambix: the inputs are AmbiX signals in ACN order "
                    "(W Y Z X at the first order), written as FuMa unless --ambix")
        ->type_name("FORMAT")
        ->transform(OneOf<cli::Text::NoJoinFormat>(CLI::CheckedTransformer(
            std::map<std::string, std::string>{{kAFormat, kAFormat}, {"ambix", "ambix"}},
            CLI::ignore_case)));
    AddCapsules(command, j.capsules);
    command
        .add_option("--tracks", j.tracks,
                    "FIRST-LAST: of a take found by one file's name, or of each with --batch, "
                    "whose files are numbered as a recorder's tracks (Tr1, Tr2 ...), the tracks "
                    "that are its channels, in order, such as 5-8 for W X Y Z on tracks 5 to 8; "
                    "unasked, only a take of tracks 1 to 4 is joined")
        ->type_name("RANGE")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return TracksNamed(text) ? std::string() : TracksProblem();
            },
            ""));
    AddOff(command, "--as-given", j.job.request.checks.names,
           "join the inputs in the places given even where their names mark other channels of "
           "their take, for files whose names are wrong");
}

int JoinTaken(JoinLine& j);

// One name alone is a file whose set is found beside it, unless it names parts.
bool OneFile(const cli::JoinJob& job) {
    return job.inputs.size() == 1 && cli::PartsOf(job.inputs.front()).files.size() == 1;
}

int RunJoin(JoinLine& j) {
    cli::JoinJob& job = j.job;
    bformat::Request& request = job.request;
    j.batch.tracks = TracksNamed(j.tracks);
    if (j.batch.tracks && j.batch.folders.empty() && !OneFile(job))
        cli::Misused(cli::Say<cli::Text::TracksNamedInputs>(), "join");
    // The peak of the capsules says nothing of the B-format's.
    if (j.from == kAFormat && request.normalise)
        cli::Misused(cli::Say<cli::Text::NormaliseCapsules>(), "join");
    if (j.from == "ambix") {
        if (request.form == bformat::Form::Quad)
            cli::Misused(cli::Say<cli::Text::AmbixInputsNotQuad>(), "join");
        // Sets are found by FuMa's marks, in FuMa's order.
        if (!j.batch.folders.empty() || job.inputs.size() == 1)
            cli::Misused(cli::Say<cli::Text::AmbixInputsNamed>(), "join");
        request.from = bformat::Convention::Ambix;
    }
    if (const auto refused = TakeCapsules(j.from, j.capsules, "join", request.aformat))
        return *refused;
    return cli::SayUncorrected(request.aformat, JoinTaken(j));
}

// The rest of a join, once its options are taken.
int JoinTaken(JoinLine& j) {
    cli::JoinJob& job = j.job;
    const bformat::Request& request = job.request;
    if (!j.batch.folders.empty()) return cli::JoinBatch(j.batch, job);
    if (OneFile(job)) {
        std::vector<std::string> labels;
        if (request.aformat)
            for (const dsp::Capsule c : request.aformat->capsules)
                labels.emplace_back(dsp::CapsuleName(c));
        if (const auto refused =
                cli::FindInputs(job.inputs.front(), job.quiet, job.inputs, labels, j.batch.tracks))
            return *refused;
    }
    return cli::Join(job);
}

Run AddJoin(CLI::App& command) {
    const auto j = std::make_shared<JoinLine>();
    CLI::Option* inputs = AddInputs(command, j->job.inputs);
    CLI::Option* output =
        command.add_option("-o,--output", j->job.request.output, "the multichannel file to write")
            ->required()
            ->check(CLI::Validator(
                [](const std::string& name) {
                    return name.empty() ? cli::Say<cli::Text::OutputNameEmpty>() : std::string();
                },
                ""));
    AddBatch(command, inputs, j->job.inputs, output, j->batch);
    AddJoinOutput(command, j->job.request);
    AddJoinInputs(command, *j);
    command.add_flag("-q,--quiet", j->job.quiet, "no progress bar and no summary line");
    return [j] { return RunJoin(*j); };
}

Run AddPeak(CLI::App& command) {
    struct Peak {
        std::vector<std::string> inputs;
        bool quiet = false;
    };
    const auto p = std::make_shared<Peak>();
    AddInputs(command, p->inputs);
    command.add_flag("-q,--quiet", p->quiet, "no progress bar");
    return [p] { return cli::Peak(p->inputs, p->quiet); };
}

// The forms convert writes, by the names of their conventions.
CLI::Validator ConventionFormNamed() {
    std::map<std::string, bformat::Form> forms;
    for (const bformat::Form f : {bformat::Form::Ambix, bformat::Form::Fuma})
        forms.emplace(bformat::Described(f).name, f);
    return OneOf<cli::Text::NoConvention>(CLI::CheckedTransformer(forms, CLI::ignore_case));
}

Run AddConvert(CLI::App& command) {
    struct Convert {
        cli::Job job;
        std::string from;
        cli::CapsuleOptions capsules;
    };
    const auto c = std::make_shared<Convert>();
    bformat::Request& r = c->job.request;
    command.add_option("IN", r.source, "the multichannel wave file to convert")->required();
    command.add_option("-o,--output", r.output, "the file to write")->required();
    command.add_option("--to", r.form, "the convention to write: ambix or fuma")
        ->type_name("CONVENTION")
        ->required()
        ->transform(ConventionFormNamed());
    command
        .add_option("--from", c->from,
                    "what IN is, ambix or fuma (required unless IN is marked B-format, which is "
                    "FuMa), or a-format: a tetrahedral microphone's four capsules")
        ->type_name("FORMAT")
        ->transform(OneOf<cli::Text::NoConvertFormat>(CLI::CheckedTransformer(
            std::map<std::string, std::string>{
                {"ambix", "ambix"}, {"fuma", "fuma"}, {kAFormat, kAFormat}},
            CLI::ignore_case)));
    AddCapsules(command, c->capsules);
    AddBits(command, r.samples, "IN's");
    AddOff(command, "--no-dither", r.dither,
           "round plainly to the nearest step, without the default triangular dither");
    AddGain(command, r.gainDb);
    AddOff(command, "--no-sync", r.sync, "put OUT in place without waiting for the disk");
    command.add_flag("-q,--quiet", c->job.quiet, "no progress bar and no summary line");
    return [c] {
        bformat::Request& request = c->job.request;
        if (const auto refused = TakeCapsules(c->from, c->capsules, "convert", request.aformat))
            return *refused;
        if (!c->from.empty() && !request.aformat) request.from = kConventions.at(c->from);
        return cli::SayUncorrected(request.aformat, cli::Convert(c->job));
    };
}

Run AddSplit(CLI::App& command) {
    const auto job = std::make_shared<cli::Job>();
    bformat::Request& r = job->request;
    command.add_option("IN", r.source, "the multichannel wave file to split")->required();
    command
        .add_option("-o,--output", r.output,
                    "the start of the files' names: PREFIX_W.wav ... by FuMa letter for a file "
                    "marked B-format, PREFIX_ACN0.wav ... with --from ambix, PREFIX_1.wav ... "
                    "otherwise")
        ->type_name("PREFIX")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& prefix) {
                return prefix.empty() ? cli::Say<cli::Text::PrefixEmpty>() : std::string();
            },
            ""));
    AddFrom(command, r.from, "what IN is, ambix or fuma, for the files' names");
    AddOff(command, "--no-sync", r.sync, "put the files in place without waiting for the disk");
    command.add_flag("-q,--quiet", job->quiet, "no progress bar and no summary lines");
    return [job] { return cli::Split(*job); };
}

Run AddCheck(CLI::App& command) {
    const auto o = std::make_shared<cli::CheckOptions>();
    command.add_option("FILE", o->files, "B-format files to look at: FuMa or AmbiX, orders 1 to 3")
        ->required();
    AddFrom(command, o->from,
            "read the files as ambix or fuma, whatever their marking and their levels say");
    command
        .add_option("--segment", o->segmentSeconds,
                    "the length of each segment whose direction is given, in seconds")
        ->type_name("SECONDS")
        ->check(Above(0, std::numeric_limits<double>::max(), cli::Say<cli::Text::SegmentOption>()));
    command.add_flag("--json", o->json, "print one JSON object per file, for scripts");
    command
        .add_option("--png", o->png,
                    "draw where the sound comes from, and its direction over time, into "
                    "PICTURE (PNG); for one FILE")
        ->type_name("PICTURE");
    command.add_flag("-q,--quiet", o->quiet, "no progress bar");
    command.callback([o] {
        if (!o->png.empty() && o->files.size() > 1)
            throw CLI::ValidationError("--png", cli::Say<cli::Text::PngOneFile>());
    });
    return [o] { return cli::Check(*o); };
}

Run AddInfo(CLI::App& command) {
    const auto files = std::make_shared<std::vector<std::string>>();
    command.add_option("FILE", *files, "wave files to describe")->required();
    return [files] { return cli::Info(*files); };
}

struct Subcommand {
    const char* name;
    const char* description;
    Run (*add)(CLI::App&);
    // Whether a stop signal ends it through the engine, which then throws its output away.
    bool stoppable;
};

const Subcommand kSubcommands[] = {
    {"join", "Write OUT from W, X, Y, Z, ...: B-format unless --quad or --ambix.", AddJoin, true},
    {"peak", "Print the peak magnitude over W, X, Y, Z and the gain (NormVal) it gives.", AddPeak,
     true},
    {"convert", "Write OUT from IN in the other convention: FuMa to AmbiX or back.", AddConvert,
     true},
    {"split", "Write each channel of IN as a mono file PREFIX_W.wav, PREFIX_X.wav, ...", AddSplit,
     true},
    {"check", "Print each FILE's levels, convention and where its sound comes from.", AddCheck,
     true},
    {"info", "Print what the wave file reads from each FILE.", AddInfo, false},
};

// CLI11's own words where they would send the user the wrong way: a word that names no
// subcommand is reported as a subcommand missing, and a file name starting with '-' as an
// option, or as a file missing.
std::string UsageProblem(const CLI::App& app, const CLI::Error& e) {
    const std::vector<std::string> left = app.remaining(true);
    if (app.get_subcommands().empty()) {
        if (left.empty() || left.front().starts_with("-")) return e.what();
        std::string names;
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            names += (names.empty() ? "" : ", ") + sub->get_name();
        return cli::Say<cli::Text::UnknownSubcommand>(left.front(), names);
    }
    for (const std::string& word : left) {
        if (word.size() < 2 || word.front() != '-') continue;
        std::string problem = cli::Say<cli::Text::UnknownOption>(word);
        // As rm does: the hint only where the word names a file, so a mistyped option
        // gets none.
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(word, error))) return problem;
        return cli::Say<cli::Text::DashFileHint>(cli::Worded{problem}, word);
    }
    return e.what();
}

// CLI11 hands what follows `--` back to the top level, where nothing takes it, once a
// command's inputs have their least count. After `--`, a name that starts with '-' is
// given as ./NAME, the same file, and the mark itself has done its work. In the reverse
// order CLI11 takes.
std::vector<std::string> PastTheMark(int argc, char** argv) {
    std::vector<std::string> args;
    bool past = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!past && word == "--") {
            past = true;
            continue;
        }
        args.push_back(past && word.starts_with("-") ? "./" + word : word);
    }
    std::reverse(args.begin(), args.end());
    return args;
}

int Main(int argc, char** argv) {
    CLI::App app{
        "Joins the mono signals of an Ambisonic B-format recording (W, X, Y, Z and the higher "
        "orders' channels: wave files of integer or float samples) into one "
        "WAVE_FORMAT_EXTENSIBLE file, RF64 past 4 GiB; converts between FuMa and AmbiX, and "
        "splits a file into its channels.",
        "ambimux"};
    app.set_version_flag("--version", "ambimux " AMBIMUX_VERSION);
    app.require_subcommand(1);
    // Under a subcommand, to its own help.
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        const std::vector<CLI::App*> chosen = failed->get_subcommands();
        return cli::Say<cli::Text::Diagnostic>(cli::Worded{UsageProblem(*failed, e)}) + "\n" +
               cli::HelpHint(chosen.empty() ? "" : chosen.front()->get_name()) + "\n";
    });
    std::vector<std::pair<CLI::App*, Run>> commands;
    for (const Subcommand& sub : kSubcommands) {
        CLI::App* command = app.add_subcommand(sub.name, sub.description);
        commands.emplace_back(command, sub.add(*command));
    }

    try {
        app.parse(PastTheMark(argc, argv));
    } catch (const CLI::ParseError& e) {
        // Help and version are successes; anything else is a usage error. Their text goes
        // out through the C stream, so that losing it is told with its reason.
        std::ostringstream text;
        if (app.exit(e, text, std::cerr) != 0) return cli::kUsage;
        std::fputs(text.str().c_str(), stdout);
        return cli::Finished(cli::kDone);
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (!*commands[i].first) continue;
        if (kSubcommands[i].stoppable) cli::CatchStopSignals();
        return commands[i].second();
    }
    return cli::kUsage;
}

}  // namespace

// A usage error found after parsing is said here, once. An exception nobody expected
// (memory running out, say) still unwinds, so that an unfinished output is thrown away, and
// is said as any other failure is.
int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const cli::Misuse& misuse) {
        return cli::Said(misuse);
    } catch (const std::bad_alloc&) {
        cli::Diagnose("", cli::Say<cli::Text::OutOfMemory>());
        return cli::kFailed;
    } catch (const std::exception& e) {
        cli::Diagnose("", e.what());
        return cli::kFailed;
    }
}
