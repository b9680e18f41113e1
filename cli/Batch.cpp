#include "cli/Batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "cli/Inputs.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Sets.h"
#include "cli/Signals.h"
#include "cli/Stdout.h"
#include "cli/Texts.h"
#include "platform/SafeFile.h"
#include "platform/SameFile.h"
#include "takes/TakeSets.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

// The bar's whole, in parts fine enough for its tenths of a percent.
constexpr std::uint32_t kBarScale = 1000000;

enum class Thrown : std::uint8_t { Memory, Exception, Unknown };

struct Take {
    // The first of its files, by which the table is ordered.
    fs::path source;
    std::string name;
    // The set's files in channel order; none for a set that cannot be joined.
    std::vector<std::string> inputs;
    std::string output;
    // What the take counts for on the bar: the size of its W.
    std::uint64_t weight = 1;
    std::string result;
    std::optional<Written> joined;
    bool durable = true;
    // Why it threw, while that is not yet said.
    std::optional<Thrown> thrown;
    std::string what;
};

// One bar over the whole batch, each take counting by its weight, fed by every job. Counted
// in whole parts of the weights, so that the bar ends at 100% exactly.
class BatchBar {
  public:
    BatchBar(bool enabled, const std::vector<Take>& takes) : progress_(enabled) {
        for (const Take& t : takes) {
            total_ += t.weight;
            weights_.push_back(t.weight);
        }
        done_.assign(takes.size(), 0);
        progress_.Start(Say<Text::BarBatch>(), kBarScale);
    }
    ~BatchBar() { progress_.Clear(); }

    // How far take `index` has come, from 0 to 1.
    void Set(std::size_t index, double fraction) {
        const auto done = static_cast<std::uint64_t>(std::clamp(fraction, 0.0, 1.0) *
                                                     static_cast<double>(weights_[index]));
        const std::lock_guard lock(mutex_);
        sum_ = sum_ - done_[index] + done;
        done_[index] = done;
        const double whole =
            total_ == 0 ? 1.0 : static_cast<double>(sum_) / static_cast<double>(total_);
        progress_.Show(static_cast<std::uint32_t>(whole * kBarScale));
    }

  private:
    std::mutex mutex_;
    Progress progress_;
    std::vector<std::uint64_t> weights_;
    std::vector<std::uint64_t> done_;
    std::uint64_t total_ = 0;
    std::uint64_t sum_ = 0;
};

// A take's events, worded as a single join words them, its progress counted into the
// batch's bar: each of the plan's passes an equal share of the take.
class TakeReport final : public Report {
  public:
    TakeReport(Progress& silent, BatchBar& bar, std::size_t index, std::string take)
        : Report(silent), bar_(bar), index_(index), take_(std::move(take)) {}

    void Tell(const bformat::Event& event) override {
        if (const auto* start = std::get_if<bformat::PassStart>(&event)) {
            pass_ = static_cast<double>(start->number);
            passes_ = static_cast<double>(start->of);
        }
        Report::Tell(event);
    }
    void Begin(std::uint64_t totalBytes) override {
        total_ = static_cast<double>(totalBytes);
        Advance(0);
    }
    void Advance(std::uint64_t doneBytes) override {
        const double inPass = total_ == 0 ? 1.0 : static_cast<double>(doneBytes) / total_;
        bar_.Set(index_, (pass_ - 1 + inPass) / passes_);
    }
    void End() override {}

  protected:
    void Speak(const std::string& file, const std::string& problem) override {
        DiagnoseTake(take_, file, problem);
    }

  private:
    BatchBar& bar_;
    std::size_t index_;
    std::string take_;
    double pass_ = 1;
    double passes_ = 1;
    double total_ = 0;
};

std::uint64_t SizeOf(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    return ec || size == 0 ? 1 : size;
}

// Two outputs claim one name when the folder they go to takes them for one: in a folder
// that folds case (a FAT card), names that differ only in the case of their letters.
std::string ClaimOf(const std::string& output, bool foldsCase) {
    if (!foldsCase) return output;
    std::string claim = output;
    std::transform(claim.begin(), claim.end(), claim.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return claim;
}

// The takes to join and those refused, in the order of their files. A take whose name another
// has already taken is refused: its output would overwrite the other's.
std::vector<Take> TakesOf(const takes::Card& card, const BatchOptions& batch,
                          const JoinJob& common) {
    const std::string extension(bformat::Described(common.request.form).extension);
    std::vector<Take> plan;
    const bool foldsCase = platform::FoldsCase(batch.outDir);
    struct Claim {
        std::string source;
        std::string output;
    };
    std::map<std::string, Claim> firstClaim;
    for (const takes::TakeSet& set : card.sets) {
        Take take;
        take.source = set.files.front();
        take.name = set.take;
        take.output = (fs::path(batch.outDir) / (set.take + extension)).string();
        take.weight = SizeOf(set.files.front());
        const auto [claim, fresh] = firstClaim.emplace(
            ClaimOf(take.output, foldsCase), Claim{set.files.front().string(), take.output});
        if (!fresh) {
            Diagnose(set.files.front().string(),
                     Say<Text::SameTakeName>(set.take, claim->second.source, claim->second.output));
            take.result = Say<Text::SameNameWord>();
        } else {
            for (const fs::path& f : set.files) take.inputs.push_back(f.string());
        }
        plan.push_back(std::move(take));
    }
    for (const takes::SetProblem& problem : card.problems) {
        DiagnoseSet(problem);
        Take& take = plan.emplace_back();
        take.source = problem.file;
        take.name = problem.take.empty() ? problem.file.filename().string() : problem.take;
        take.result = ProblemWord(problem);
    }
    std::stable_sort(plan.begin(), plan.end(), [](const Take& a, const Take& b) {
        return takes::ReadsBefore(a.source.string(), b.source.string());
    });
    return plan;
}

// A take joined, with the warnings it was said to have, so that the table keeps them in
// sight once they have scrolled away.
std::string JoinedWord(std::size_t warnings, bool durable) {
    const std::string n = std::to_string(warnings);
    const std::string joined =
        warnings == 0 ? Say<Text::Joined>()
                      : Say<Text::JoinedWithWarnings>(Worded{
                            warnings == 1 ? Say<Text::OneWarning>(n) : Say<Text::ManyWarnings>(n)});
    return durable ? joined : Say<Text::JoinedNotDurable>(Worded{joined});
}

void JoinTake(Take& take, std::size_t index, const JoinJob& common, BatchBar& bar) {
    JoinJob job = common;
    job.inputs = take.inputs;
    job.request.output = take.output;
    Progress silent(false);
    TakeReport report(silent, bar, index, take.name);
    report.SetOutputName(take.output);
    Written joined;
    const int status = JoinWith(job, report, joined);
    bar.Set(index, 1.0);
    if (Wrote(status)) {
        take.joined = joined;
        take.durable = status == kDone;
        take.result = JoinedWord(report.Warnings(), take.durable);
    } else {
        take.result = BySignal(status) ? Say<Text::Stopped>() : Say<Text::Failed>();
    }
}

// Why a take threw, in words.
std::string ThrownText(Thrown thrown, const std::string& what) {
    if (thrown == Thrown::Memory) return Say<Text::OutOfMemoryNothingWritten>();
    if (thrown == Thrown::Exception && !what.empty()) return Say<Text::TakeThrew>(what);
    return Say<Text::TakeThrewUnknown>();
}

// Says why a take threw, or where memory is still too short to say it, keeps it to be said
// once the jobs are done and their memory is free again.
void SayThrown(Take& take, std::size_t index, BatchBar& bar, Thrown thrown, const char* what = "") {
    take.thrown = thrown;
    try {
        bar.Set(index, 1.0);
        take.what = what;
        DiagnoseTake(take.name, take.output, ThrownText(thrown, take.what));
        take.thrown.reset();
    } catch (...) {
        take.what.clear();
    }
}

// Anything a take throws fails that take alone, its output unwound and so never put in
// place, where on a job's thread it would end the whole batch unreported: memory running
// out before or after the join's own work (finding the files, wording), or anything
// else. Its row is left without a result, for the table to fill in.
void JoinTakeAlone(Take& take, std::size_t index, const JoinJob& common, BatchBar& bar) {
    try {
        JoinTake(take, index, common, bar);
    } catch (const std::bad_alloc&) {
        SayThrown(take, index, bar, Thrown::Memory);
    } catch (const std::exception& e) {
        SayThrown(take, index, bar, Thrown::Exception, e.what());
    } catch (...) {
        SayThrown(take, index, bar, Thrown::Unknown);
    }
}

// Each job takes the next take not yet begun, until none are left or a stop is asked for.
void Run(std::vector<Take>& plan, const JoinJob& common, unsigned jobs, BatchBar& bar) {
    std::atomic<std::size_t> next{0};
    const auto job = [&] {
        for (std::size_t i = next++; i < plan.size(); i = next++) {
            Take& take = plan[i];
            if (take.inputs.empty()) {
                bar.Set(i, 1.0);
                continue;
            }
            if (StopSignal() != 0) {
                take.result = Say<Text::NotBegun>();
                continue;
            }
            JoinTakeAlone(take, i, common, bar);
        }
    };
    const std::size_t count = std::clamp<std::size_t>(plan.size(), 1, jobs);
    std::vector<std::jthread> running;
    // The system would give no more threads (a limit on processes, or on memory for their
    // stacks or their state): the batch goes on with those it has, or in this one.
    int refused = 0;
    try {
        running.reserve(count);
        for (std::size_t j = 0; j < count; ++j) running.emplace_back(job);
    } catch (const std::system_error& e) {
        refused = e.code().value();
    } catch (const std::bad_alloc&) {
        refused = ENOMEM;
    }
    if (refused == 0) return;
    const std::size_t started = std::max<std::size_t>(running.size(), 1);
    Diagnose("", Say<Text::JobsNotStarted>(std::to_string(started), std::to_string(count),
                                           std::strerror(refused)));
    if (running.empty()) job();
}

// A row of the table, each name shown safely and padded to `width` columns on a terminal.
void PrintRow(std::size_t width, const std::string& take, const std::string& frames,
              const std::string& duration, const std::string& result) {
    const std::string shown = Shown(take);
    const std::string padding(width - std::min(width, ColumnsOf(shown)), ' ');
    std::printf("%s%s  %12s  %12s  %s\n", shown.c_str(), padding.c_str(), frames.c_str(),
                duration.c_str(), result.c_str());
}

void PrintTable(const std::vector<Take>& plan) {
    std::size_t width = ColumnsOf(Say<Text::TableTake>());
    for (const Take& t : plan) width = std::max(width, ColumnsOf(Shown(t.name)));
    PrintRow(width, Say<Text::TableTake>(), Say<Text::TableFrames>(), Say<Text::TableDuration>(),
             Say<Text::TableResult>());
    for (const Take& t : plan) {
        const std::string frames =
            t.joined ? std::to_string(t.joined->frames) : Say<Text::TableNone>();
        const std::string duration =
            t.joined ? Duration(t.joined->frames, t.joined->rate) : Say<Text::TableNone>();
        PrintRow(width, t.name, frames, duration, t.result);
    }
}

// Why the folder for the takes cannot be had, made where it is missing; empty when it can.
// The system's word for a name that is taken says little: say what stands there.
std::string OutDirProblem(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status at = fs::symlink_status(folder, ec);
    if (fs::is_symlink(at) && !fs::exists(fs::status(folder, ec)))
        return Say<Text::DanglingOutDir>(fs::read_symlink(folder, ec).string());
    if (fs::exists(at) && !fs::is_directory(fs::status(folder, ec))) return Say<Text::NotAFolder>();
    fs::create_directories(folder, ec);
    if (ec) return Say<Text::FolderNotCreated>(ec.message());
    // In a shared folder such as /tmp the folder may be another user's, or a link of
    // theirs, planted to lead the takes onto files of the user's.
    switch (platform::SharedFolderProblem(folder.string())) {
        case platform::Refusal::Reason::SharedLink:
            return Say<Text::SharedLink>();
        case platform::Refusal::Reason::SharedFolder:
            return Say<Text::SharedOutDir>();
        default:
            return {};
    }
}

// A count of takes: "1 take", "2 takes".
std::string Takes(std::size_t n) {
    return n == 1 ? Say<Text::OneTake>(std::to_string(n)) : Say<Text::ManyTakes>(std::to_string(n));
}

// A stop asked for, at whatever moment it came, is said with what it left undone: the takes
// it cut short, each of which has said so itself, and those it kept from starting.
void SayStopped(const std::vector<Take>& plan) {
    std::size_t stopped = 0;
    std::string notBegun;
    std::size_t notBegunCount = 0;
    for (const Take& t : plan) {
        if (t.result == Say<Text::Stopped>()) ++stopped;
        if (t.result != Say<Text::NotBegun>()) continue;
        notBegun += (notBegunCount++ == 0 ? "" : ", ") + Shown(t.name);
    }
    std::string left = notBegunCount == 0 ? Say<Text::NoneLeftToBegin>()
                                          : Say<Text::TakesNotBegun>(Worded{Takes(notBegunCount)},
                                                                     Worded{notBegun});
    if (stopped > 0) left = Say<Text::TakesStopped>(Worded{Takes(stopped)}, Worded{left});
    Diagnose("", Say<Text::BatchInterrupted>(Worded{left}));
}

}  // namespace

int JoinBatch(const BatchOptions& batch, const JoinJob& common) {
    const takes::Card card =
        takes::FindSets({batch.folders.begin(), batch.folders.end()}, batch.tracks);
    for (const takes::UnreadableFolder& u : card.unreadable)
        Diagnose(u.folder.string(), Say<Text::FolderUnreadable>(u.error.message()));
    if (card.sets.empty() && card.problems.empty()) {
        Diagnose("", Say<Text::NoSetsFound>());
        return kFailed;
    }
    if (const std::string problem = OutDirProblem(batch.outDir); !problem.empty()) {
        Diagnose(batch.outDir, problem);
        return kFailed;
    }
    std::vector<Take> plan = TakesOf(card, batch, common);
    {
        BatchBar bar(!common.quiet && isatty(STDERR_FILENO) == 1, plan);
        Run(plan, common, batch.jobs, bar);
    }
    // A take that threw has no result: it failed, unless it threw only once it was in place.
    for (Take& t : plan) {
        if (t.thrown) DiagnoseTake(t.name, t.output, ThrownText(*t.thrown, t.what));
        if (t.result.empty()) t.result = t.joined ? Say<Text::Joined>() : Say<Text::Failed>();
    }
    if (!common.quiet) PrintTable(plan);
    const bool stopped = std::any_of(plan.begin(), plan.end(), [](const Take& t) {
        return t.result == Say<Text::Stopped>() || t.result == Say<Text::NotBegun>();
    });
    if (stopped) {
        FlushOutput();
        SayStopped(plan);
    }
    const bool failed =
        !card.unreadable.empty() ||
        std::any_of(plan.begin(), plan.end(), [](const Take& t) { return !t.joined; });
    const bool durable =
        std::all_of(plan.begin(), plan.end(), [](const Take& t) { return t.durable; });
    // A signal that came after the last take had begun stopped nothing: the takes say
    // what was done.
    const int status = stopped   ? StatusOfSignal(StopSignal())
                       : failed  ? kFailed
                       : durable ? kDone
                                 : kNotDurable;
    return Finished(status, batch.outDir);
}

}  // namespace cli
