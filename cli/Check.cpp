/*
 * Measures each named B-format file and prints what it finds as text or JSON, drawing a picture as
 * well when one is asked for. A file goes through three steps in order: its header is read, its
 * channel count is held against the known sets, and a plan measures its field. The result is
 * gathered into one record that both printers read. A file that fails turns the final status to
 * failed and the loop goes on to the next, while a signal ends the command at once.
 */
#include "cli/Check.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "bformat/Ambix.h"
#include "bformat/Engine.h"
#include "bformat/Plan.h"
#include "cli/Inputs.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Stdout.h"
#include "cli/Texts.h"
#include "picture/Picture.h"
#include "platform/SameFile.h"
#include "wording/Field.h"
#include "wording/Quantities.h"

namespace cli {

namespace {

// How the reading's convention was decided.
enum class Decided { Marked, Given, Levels, Assumed };

// What the header and the name say before measuring; it decides which channel count and convention
// the plan is given.
struct Looked {
    std::uint16_t channels = 0;
    // Marked B-format, or named .amb: both say FuMa.
    bool saysFuma = false;
    // Kept apart from `saysFuma` so that ReadText can say whether the mark or the name decided.
    bool marked = false;
};

// Opens the file for its header alone and closes it again; the plan is later given the file by
// name. An empty result has already been said, so callers add no message.
std::optional<Looked> LookAt(const std::string& file) {
    DrelWaveFile wave;
    if (Failed(wave.Open(file.c_str(), nullptr, DrelWaveFile::kModeRead))) {
        // Reports of earlier files may still wait in the buffer of standard output; they go out
        // first so that this message follows them.
        FlushOutput();
        Diagnose(file, InputProblem(wave));
        return std::nullopt;
    }
    Looked l{wave.Format()->Header().nChannels, bformat::SaysFuma(wave.IsBFormat(), file),
             wave.IsBFormat()};
    wave.Close();
    return l;
}

// These words are values in the JSON output, so changing one changes what scripts read. `Unclear`
// breaks out to the last return, and with no `default` a compiler can warn when a weighting is
// added but not handled.
const char* WeightingWord(bformat::Weighting w) {
    switch (w) {
        case bformat::Weighting::Fuma:
            return "fuma";
        case bformat::Weighting::Sn3d:
            return "sn3d";
        case bformat::Weighting::N3d:
            return "n3d";
        case bformat::Weighting::Unclear:
            break;
    }
    return "unclear";
}

// Also JSON values, for `convention_read_from`.
const char* DecidedWord(Decided d) {
    switch (d) {
        case Decided::Marked:
            return "marked";
        case Decided::Given:
            return "given";
        case Decided::Levels:
            return "levels";
        case Decided::Assumed:
            break;
    }
    return "assumed";
}

// The set is dereferenced without a test, so `channels` must be a count that FumaSet knows.
// Measure keeps to this by calling Fits first.
std::vector<std::string> ChannelNames(std::size_t channels, bformat::Convention c) {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < channels; ++k)
        names.push_back(bformat::ChannelName(c, *wave::FumaSet(channels), k));
    return names;
}

// Escapes what JSON forbids inside a string: the quote, the backslash and control characters.
// Bytes from 0x80 up pass unchanged, so a UTF-8 name stays UTF-8.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        // Where plain char is signed, byte 0xC3 is negative: without the cast it would count as
        // below 0x20 and be escaped as a control character.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// A number with `decimals`, or null where there is none (silence, no elevation).
std::string JsonNumber(double v, int decimals) {
    // JSON has no way to write infinity or NaN; printing one would make the whole line unreadable
    // to a parser.
    if (!std::isfinite(v)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Gives members without braces, so that PrintJson can put them in an object of their own for the
// whole file, or beside `start_s` for a segment.
std::string JsonDirection(const bformat::Direction& d) {
    return "\"azimuth_deg\":" + JsonNumber(d.azimuthDeg, 2) +
           ",\"elevation_deg\":" + JsonNumber(d.elevationDeg, 2) +
           ",\"diffuseness\":" + JsonNumber(d.diffuseness, 3);
}

// `names` runs parallel to `field.channels`, and both printers index the two with the same k.
// Measure fills this by position, so the order of the fields matters.
struct Checked {
    std::string file;
    bformat::FieldResult field;
    std::vector<std::string> names;
    bool saysFuma = false;
    bool marked = false;
    Decided decided = Decided::Assumed;
};

// Writes one object on one line, so several files give one JSON value per line rather than an
// array. The keys and their nesting are what scripts rely on.
void PrintJson(const Checked& c) {
    const bformat::FieldResult& f = c.field;
    std::string j = "{\"file\":" + JsonString(c.file) + ",\"channels\":[";
    for (std::size_t k = 0; k < f.channels.size(); ++k) {
        const bformat::ChannelLevel& l = f.channels[k];
        // The comma goes before each entry but the first, which leaves none trailing; the segments
        // below do the same.
        j += std::string(k == 0 ? "" : ",") + "{\"name\":" + JsonString(c.names[k]) +
             ",\"peak_dbfs\":" + JsonNumber(l.peakDbfs, 2) +
             ",\"rms_dbfs\":" + JsonNumber(l.rmsDbfs, 2) +
             ",\"silent\":" + (l.silent ? "true" : "false") +
             ",\"not_finite\":" + std::to_string(l.nonFinite) + "}";
    }
    j += "],\"convention_marked\":\"";
    // A file that is only named .amb gives "fuma" here too, as `saysFuma` covers both the mark and
    // the name.
    j += c.saysFuma ? "fuma" : "unclear";
    j += "\",\"convention_levels\":\"";
    j += WeightingWord(f.levels);
    j += "\",\"level_ratio\":" + JsonNumber(f.levelRatio, 3) + ",\"convention_read\":\"";
    j += WeightingWord(f.readWeighting);
    j += "\",\"convention_read_from\":\"";
    j += DecidedWord(c.decided);
    j += "\",\"direction\":{" + JsonDirection(f.direction) + "},\"segments\":[";
    for (std::size_t k = 0; k < f.segments.size(); ++k)
        j += std::string(k == 0 ? "" : ",") +
             "{\"start_s\":" + JsonNumber(f.segments[k].startSeconds, 3) + "," +
             JsonDirection(f.segments[k].direction) + "}";
    // A loudness that could not be measured becomes NaN here, which JsonNumber turns into null.
    j += "],\"loudness_lufs\":" + JsonNumber(f.loudnessLufs.value_or(NAN), 2) + "}\n";
    std::fputs(j.c_str(), stdout);
}

std::string DirectionText(const bformat::Direction& d) { return wording::DirectionText(d, true); }

// Gives the convention together with the reason it was chosen, so a reader can tell a fact of the
// file from a guess.
std::string ReadText(const Checked& c) {
    const std::string as = wording::WeightingText(c.field.readWeighting);
    switch (c.decided) {
        case Decided::Marked:
            return as + ", as the file is " + (c.marked ? "marked (B-format)" : "named (.amb)");
        case Decided::Given:
            return as + ", as given (--from)";
        case Decided::Levels:
            return as + ", as its levels show";
        case Decided::Assumed:
            break;
    }
    return as + ", assumed: neither its marking nor its levels say (--from " + "names it)";
}

void PrintText(const Checked& c) {
    const bformat::FieldResult& f = c.field;
    std::printf("%s:\n", Shown(c.file).c_str());
    std::printf("  read as:      %s\n", ReadText(c).c_str());
    // Without a finite ratio there is no number to show, so the reason the levels are unclear
    // takes its place.
    if (std::isfinite(f.levelRatio))
        std::printf("  levels:       %s (X, Y and Z against W: %.2f; FuMa 2, SN3D 1, N3D 3)\n",
                    wording::WeightingText(f.levels).c_str(), f.levelRatio);
    else
        std::printf("  levels:       unclear (%s)\n",
                    wording::LevelsUnclearText(f.channels.size()).c_str());
    // Shown only when the levels give a clear answer that differs from the reading. A file marked
    // FuMa whose levels show SN3D gets the hint `--from ambix`.
    if (f.levels != bformat::Weighting::Unclear && f.levels != f.readWeighting)
        std::printf(
            "  mismatch:     the levels show %s, not the %s it is read as: look again "
            "with --from %s\n",
            wording::WeightingText(f.levels).c_str(),
            wording::WeightingText(f.readWeighting).c_str(),
            f.levels == bformat::Weighting::Fuma ? "fuma" : "ambix");
    // Only the first row carries the label; the rest leave its column blank so that the names line
    // up.
    for (std::size_t k = 0; k < f.channels.size(); ++k) {
        const bformat::ChannelLevel& l = f.channels[k];
        const std::string left =
            l.nonFinite > 0 ? ", " + wording::Samples(l.nonFinite) + " not finite, left out" : "";
        std::printf("  %-13s %-5s peak %6s dBFS, RMS %6s dBFS%s%s\n", k == 0 ? "channels:" : "",
                    c.names[k].c_str(), wording::Decibels(l.peakDbfs).c_str(),
                    wording::Decibels(l.rmsDbfs).c_str(), l.silent ? ", silent" : "", left.c_str());
    }
    std::printf("  direction:    %s\n", DirectionText(f.direction).c_str());
    if (f.loudnessLufs)
        std::printf("  loudness:     %.1f LUFS (W, integrated)\n", *f.loudnessLufs);
    else
        std::printf("  loudness:     too quiet to measure\n");
    std::printf("  segments:\n");
    for (const bformat::Segment& s : f.segments)
        std::printf("  %10.3f s   %s\n", s.startSeconds, DirectionText(s.direction).c_str());
}

// The file's channels are a set ambimux knows, in a convention that has it.
bool Fits(const std::string& file, const Looked& looked, const CheckOptions& options) {
    if (!wave::FumaSet(looked.channels)) {
        Diagnose(file, Say<Text::NoBFormatSet>(std::to_string(looked.channels)));
        return false;
    }
    // A set that is not a full sphere can be read as FuMa, but not as AmbiX when the user asks for
    // that.
    if (options.from == bformat::Convention::Ambix && !bformat::FullSphereOrder(looked.channels)) {
        Diagnose(file, Say<Text::NoAmbixChannels>(std::to_string(looked.channels)));
        return false;
    }
    return true;
}

// The file's field; none, said, when it could not be read. Stops the command on a signal.
std::optional<Checked> Measure(const std::string& file, const CheckOptions& options, int& status) {
    // Both calls say their own refusals, so the empty return adds none.
    const auto looked = LookAt(file);
    if (!looked || !Fits(file, *looked, options)) return std::nullopt;
    bformat::FieldSetup setup;
    setup.segmentSeconds = options.segmentSeconds;
    setup.convention = options.from;
    // The user's choice wins over the mark or name. With neither, the convention stays empty and
    // the measuring settles it, telling its choice in `readAs`.
    if (!setup.convention && looked->saysFuma) setup.convention = bformat::Convention::Fuma;
    bformat::Request request;
    request.source = file;
    request.sourceChannels = looked->channels;
    request.form = bformat::Form::Look;
    request.blockBytes = kBlockBytes;
    bformat::Plan plan(std::move(request));
    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.NameInputs(plan);
    const bformat::FieldRun run = plan.MeasureField(setup, report);
    // Sets `status` and then leaves by the return below. An empty result alone cannot tell a
    // signal from a failed file, so the caller must look at `status` first.
    if (run.outcome == bformat::Outcome::Cancelled)
        status = Stopped(file, Say<Text::Interrupted>());
    if (run.outcome != bformat::Outcome::Done) return std::nullopt;

    // The names follow `readAs`, the convention actually used, because the same channel has a
    // different name in each.
    Checked c{file,
              run.field,
              ChannelNames(looked->channels, run.field.readAs),
              looked->saysFuma,
              looked->marked,
              Decided::Assumed};
    // Tested in the same order of precedence as the setup above. Levels count as the reason only
    // when they agree with the reading: if they are unclear and the file is read as FuMa,
    // `Assumed` stays.
    if (options.from)
        c.decided = Decided::Given;
    else if (looked->saysFuma)
        c.decided = Decided::Marked;
    else if (run.field.levels == run.field.readWeighting)
        c.decided = Decided::Levels;
    return c;
}

// The picture goes through the safe replace, which would put it in place of the file it was
// drawn from when its name leads there: by a link, another spelling, a folder that folds case.
bool PictureReplacesInput(const CheckOptions& options) {
    for (const std::string& file : options.files) {
        if (!platform::SameFile(file, options.png)) continue;
        Diagnose(options.png, Say<Text::PictureIsInput>(file));
        return true;
    }
    return false;
}

}  // namespace

int Check(const CheckOptions& options) {
    // Refused before any file is measured, so no report is printed and no picture written.
    if (!options.png.empty() && PictureReplacesInput(options)) return Finished(kFailed);
    int status = kDone;
    bool first = true;
    for (const std::string& file : options.files) {
        // Fresh for each file and separate from `status`, which remembers a failure across files;
        // only a stop ends the loop early.
        int stopped = kDone;
        const auto checked = Measure(file, options, stopped);
        if (stopped != 0) return Finished(stopped);
        if (!checked) {
            status = kFailed;
            continue;
        }
        if (options.json) {
            PrintJson(*checked);
        } else {
            // `first` is cleared only after a report is printed, so a first file that fails leaves
            // no blank line at the top.
            if (!first) std::printf("\n");
            PrintText(*checked);
        }
        first = false;
        if (options.png.empty()) continue;
        const auto failure = picture::WritePng(picture::Draw(checked->field, file), options.png);
        if (failure) {
            // This file's report has just been printed and stands even when its picture fails; it
            // goes out ahead of the message.
            FlushOutput();
            Diagnose(options.png, Say<Text::PictureNotWritten>(Worded{OutputProblem(*failure)}));
            status = kFailed;
        }
    }
    return Finished(status);
}

}  // namespace cli
