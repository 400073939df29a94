// The program run from a command line, as a scheduler starts it: its
// options, and for each way a run can end the exit code, the lines on
// standard output and the files left. Real databases on the embedded engine,
// the real gbak or a script in its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLineOptions.h"
#include "app/ConsoleRun.h"
#include "app/RunEvent.h"
#include "clean/CleaningRun.h"
#include "clean/CopyFingerprint.h"
#include "clean/JournalEntry.h"
#include "clean/WorkingNames.h"
#include "platform/EventLog.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/RunJournal.h"
#include "platform/UniqueFd.h"
#include "tests/app/FirebirdFolder.h"
#include "tests/app/RunLines.h"
#include "tests/support/FakeRegistry.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FirebirdTestDatabase.h"
#include "tests/support/RunSummary.h"
#include "tests/support/StandInFirebird.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using namespace std::chrono;

TEST(CommandLineOptions, EveryMistakeIsAUsageErrorAndTheCutOffIsTheStartOfItsDay)
{
    // The cut-off is the first instant of the calendar day, so "--keep-days 1" must land on the
    // previous day's midnight (all four time fields zero) even though that night is an hour short;
    // a count done in 24-hour spans would miss it by an hour.
    const year_month_day today = 2026y / March / 29;  // the clocks go forward in Europe that night
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // For each case with a value, the expected cut-off is given with every time field zero.
        std::optional<TDateTime> cutOff;  // nullopt: a usage error
        // Only the one case that passes "--fix-metadata" sets this; every other case expects
        // false.
        bool fixMetadata = false;
    } cases[] = {
        {"a day", {"--database", "/d/X.fdb", "--before", "2000-01-01"}, TDateTime{2000, 1, 1, 0, 0, 0, 0}},
        {"the = form", {"--database=/d/X.fdb", "--before=2024-02-29"}, TDateTime{2024, 2, 29, 0, 0, 0, 0}},
        {"with the correction",
         {"--database", "/d/X.fdb", "--before", "2000-01-01", "--fix-metadata"},
         TDateTime{2000, 1, 1, 0, 0, 0, 0},
         true},
        {"keep nothing: today's start",
         {"--database", "/d/X.fdb", "--keep-days", "0"},
         TDateTime{2026, 3, 29, 0, 0, 0, 0}},
        {"one day, back over the night the clocks change",
         {"--database", "/d/X.fdb", "--keep-days", "1"},
         TDateTime{2026, 3, 28, 0, 0, 0, 0}},
        {"back over a leap day and a year",
         {"--database", "/d/X.fdb", "--keep-days", "790"},
         TDateTime{2024, 1, 29, 0, 0, 0, 0}},
        {"a day that does not exist", {"--database", "/d/X.fdb", "--before", "2025-02-29"}, std::nullopt},
        {"a day in another form", {"--database", "/d/X.fdb", "--before", "01.01.2000"}, std::nullopt},
        {"a negative count", {"--database", "/d/X.fdb", "--keep-days", "-1"}, std::nullopt},
        {"a count with letters", {"--database", "/d/X.fdb", "--keep-days", "7d"}, std::nullopt},
        {"both cut-offs", {"--database", "/d/X.fdb", "--before", "2000-01-01", "--keep-days", "7"}, std::nullopt},
        {"no cut-off", {"--database", "/d/X.fdb"}, std::nullopt},
        {"no database", {"--before", "2000-01-01"}, std::nullopt},
        {"a value missing at the end", {"--before", "2000-01-01", "--database"}, std::nullopt},
        {"an option twice", {"--database", "/a.fdb", "--database", "/b.fdb", "--keep-days", "1"}, std::nullopt},
        {"an unknown option", {"--database", "/d/X.fdb", "--keep-days", "1", "--dry"}, std::nullopt},
        {"a stray word", {"--database", "/d/X.fdb", "--keep-days", "1", "now"}, std::nullopt},
        {"a value for a switch", {"--database", "/d/X.fdb", "--keep-days", "1", "--fix-metadata=yes"}, std::nullopt},
        {"help with more", {"--help", "--database", "/d/X.fdb"}, std::nullopt},
    };
    // The case list's comments name the rule each case holds. For "--keep-days 790": 365 + 365 +
    // 60 days, where the last 60 pass back through a February 29, end on the 29th of January.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed `today` keeps each cut-off independent of the clock the suite runs under.
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments, today);
        // Options and error are exclusive: a parse gives options exactly when the case expects a
        // cut-off. On a mismatch, the parser's error text is printed to show why.
        ASSERT_EQ(parsed.options.has_value(), c.cutOff.has_value()) << parsed.error;
        if (!c.cutOff) {
            // A usage error must carry a message, and it must fit on one line.
            EXPECT_FALSE(parsed.error.empty());
            EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
            continue;
        }
        const TDateTime& got = parsed.options->cutOff;
        // All seven fields go into one vector each, so a mismatch prints the whole value at once.
        EXPECT_EQ((std::vector<int>{got.year, got.month, got.day, got.hour, got.minute, got.second, got.millisecond}),
                  (std::vector<int>{c.cutOff->year, c.cutOff->month, c.cutOff->day, 0, 0, 0, 0}));
        // rfind with position 0 only looks at the start, so this checks that the path given still
        // begins with "/".
        EXPECT_EQ(parsed.options->database.rfind("/", 0), 0u);
        EXPECT_EQ(parsed.options->fixMetadata, c.fixMetadata);
    }
    // The toolkit's own display arguments alone do not ask for a run from the command line; adding
    // "--help" does.
    EXPECT_FALSE(WantsCommandLineRun({"-platform", "offscreen"}));
    EXPECT_TRUE(WantsCommandLineRun({"-platform", "offscreen", "--help"}));
}

// What a child run of the program left behind, gathered once it has ended.
struct ProgramResult {
    std::optional<int> exitCode;  // nullopt: killed, or it did not end in time
    // Standard output, split into lines by Lines.
    std::vector<std::string> lines;
    // Standard error, whole, for printing next to a failed expectation.
    std::string errors;
};

// std::getline splits on '\n'. A final newline adds no empty last line, two newlines in a row give
// an empty line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// `arguments` with the database's path where "DB" stands.
std::vector<std::string> WithDatabase(std::vector<std::string> arguments, const std::string& database)
{
    // Every argument that is exactly "DB" is replaced. `arguments` is taken by value, so the
    // case's own vector stays as written.
    for (std::string& argument : arguments)
        if (argument == "DB")
            argument = database;
    return arguments;
}

// The program with `arguments` and FIREBIRD=`firebird`, its output in files.
// With `journal`, its standard output is named as systemd names a service's
// journal stream.
// `firebird` for FIREBIRD; empty: unset, as on a machine with the
// distribution's packages.
ProgramResult RunProgram(const TempDir& dir, const std::vector<std::string>& arguments, const std::string& firebird,
                         bool journal, const std::string& temporaryFolder = {})
{
    // The child writes into files rather than pipes. The parent only polls waitpid and reads the
    // files after the end, so nothing has to be drained meanwhile.
    const std::string out = dir.File("stdout"), err = dir.File("stderr");
    const pid_t child = fork();
    // From here to _exit, only the forked child runs.
    if (child == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard input comes from /dev/null, so the program can never wait on input.
        const int nothing = open("/dev/null", O_RDONLY);
        // Any failed open or dup2 ends the child with 127, the same code as a failed execv. The
        // parent then sees 127 in exitCode, not a hang.
        if (outFd < 0 || errFd < 0 || nothing < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 || dup2(nothing, 0) < 0)
            _exit(127);
        // When `firebird` is empty, FIREBIRD is removed even if the test runner's own environment
        // has it.
        if (firebird.empty())
            unsetenv("FIREBIRD");
        else
            setenv("FIREBIRD", firebird.c_str(), 1);
        // When no folder is given, TMPDIR is left as the child inherited it.
        if (!temporaryFolder.empty())
            setenv("TMPDIR", temporaryFolder.c_str(), 1);
        // This runs after dup2, so fstat on descriptor 1 gives the device and inode of the stdout
        // file. "dev:ino" of that file is the value set below.
        struct stat output {};
        // Without `journal`, JOURNAL_STREAM is unset, so a value inherited from a test runner
        // under systemd cannot switch on the priority prefixes.
        if (journal && fstat(1, &output) == 0)
            setenv("JOURNAL_STREAM", (std::to_string(output.st_dev) + ":" + std::to_string(output.st_ino)).c_str(), 1);
        else
            unsetenv("JOURNAL_STREAM");
        // No display: a scheduler has none.
        unsetenv("DISPLAY");
        // Both display variables go, so the child has no display of either kind.
        unsetenv("WAYLAND_DISPLAY");
        // execv takes char* const[], hence the casts; the strings are never written through.
        // argv[0] is the program's own path.
        std::vector<char*> argv{const_cast<char*>(QUENOR_CLEANER)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv needs argv to end with a null pointer.
        argv.push_back(nullptr);
        // execv returns only when it fails.
        execv(QUENOR_CLEANER, argv.data());
        // _exit, not exit: the forked child must not run the parent's atexit handlers or flush
        // stdio buffers copied from the parent.
        _exit(127);
    }
    ProgramResult result;
    // 120 s bounds each run; the slowest shown case waits about 14 s.
    const auto deadline = steady_clock::now() + seconds(120);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so this loop polls rather than
    // blocks.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (steady_clock::now() > deadline) {
            // On timeout the child is killed and then reaped. The result returns with no exit code
            // and no lines.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return result;
        }
        // Polls every 20 ms.
        std::this_thread::sleep_for(milliseconds(20));
    }
    // Only a normal exit sets exitCode; a child ended by a signal leaves it nullopt.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.lines = Lines(ReadFileBytes(out));
    result.errors = ReadFileBytes(err);
    return result;
}

// gbak's restore, "-c backup database …", in place of which a script runs.
constexpr const char* RestoreFails = "if [ \"$1\" = -c ]; then exit 1; fi\nexec /usr/bin/gbak \"$@\"";
// It leaves a file at the database path that another process holds locked,
// as an engine that opened it would, for longer than the run's put-back
// waits for a held file (10 s).
constexpr const char* RestoreFailsHoldingTheFile =
    "if [ \"$1\" = -c ]; then\n"
    "  : > \"$3\"\n"
    "  flock \"$3\" sleep 14 </dev/null >/dev/null 2>&1 &\n"
    "  while flock -n \"$3\" true; do sleep 0.05; done\n"
    "  exit 1\n"
    "fi\n"
    "exec /usr/bin/gbak \"$@\"";

TEST(CommandLineRun, EveryOutcomeHasItsExitCodeItsLinesAndItsFiles)
{
    // Two lines that several cases expect, spelt once.
    const std::string interrupted = "Предыдущая очистка этого файла БД была прервана!";
    const std::string backInPlace = "Оригинальный файл БД возвращён на место:";
    // The case's paths, plus whatever a case's arrange holds open for the length of the program's
    // run.
    struct Fixture {
        TempDir& dir;
        std::string database, bak, journal;
        // An open descriptor with a flock on the database, set only by the cases that hold it.
        std::optional<platform::UniqueFd> heldDatabase;
        // A claim on the run journal taken here, which the program finds held.
        platform::JournalClaim heldJournal;
    };
    const struct {
        const char* name;
        const char* gbakScript;  // "": the real gbak
        std::function<void(Fixture&)> arrange;
        std::vector<std::string> arguments;  // "DB" stands for the database's path
        // The exit code the program must end with.
        int exitCode;
        std::function<std::vector<std::string>(const Fixture&)> lines;  // on standard output
        long long rowsLeft;                                             // in LOG afterwards
        bool journal = false;                                           // standard output is systemd's journal
    } cases[] = {
        {"done",
         "",
         [](Fixture&) {},
         {"--database", "DB", "--before", "2000-01-01"},
         0,
         [](const Fixture&) { return SuccessfulRunLines; },
         2},
        {"done, into systemd's journal: every line with its priority",
         "",
         [](Fixture&) {},
         {"--database", "DB", "--before", "2000-01-01"},
         0,
         [](const Fixture&) {
             // "<6>" is the informational priority prefix that systemd reads on a journal stream;
             // the "<3>" below is the error priority.
             std::vector<std::string> lines;
             for (const std::string& line : SuccessfulRunLines)
                 lines.push_back("<6>" + line);
             return lines;
         },
         2,
         true},
        {"the database held by another process",
         "",
         [](Fixture& f) {
             // The database is opened read-only and given an exclusive, non-blocking flock. The
             // program's copy step then finds the file busy, so nothing is deleted and all 4 rows
             // stay.
             f.heldDatabase.emplace(open(f.database.c_str(), O_RDONLY | O_CLOEXEC));
             // An ASSERT inside a lambda returns only from the lambda. The loop checks
             // HasFatalFailure afterwards to skip the case.
             ASSERT_EQ(flock(f.heldDatabase->Get(), LOCK_EX | LOCK_NB), 0);
         },
         {"--database", "DB", "--before", "2000-01-01"},
         1,
         [](const Fixture&) {
             return std::vector<std::string>{"Сохранение оригинального файла БД (*.fdb -> *.bak)...", "Неудача...",
                                             "Причина: файл занят другим процессом."};
         },
         4},
        {"another run holds the database's journal, said to systemd's journal as an error",
         "",
         [](Fixture& f) {
             // The journal is claimed before the program starts, so the program's own claim finds
             // it held and refuses with a single error line, exit code 1.
             f.heldJournal = platform::ClaimRunJournal(f.journal);
             ASSERT_EQ(f.heldJournal.outcome, platform::ClaimOutcome::Claimed);
         },
         {"--database", "DB", "--keep-days", "0"},
         1,
         [](const Fixture&) {
             return std::vector<std::string>{"<3>Этот файл БД уже обрабатывается другим запуском программы!"};
         },
         4,
         true},
        {"the restore fails: rolled back",
         RestoreFails,
         [](Fixture&) {},
         {"--database", "DB", "--before", "2000-01-01"},
         2,
         [&](const Fixture& f) {
             // The first three steps read as in a successful run, each followed by "...Ok". The
             // fourth step's heading is followed by the restore's failure and the put-back. The
             // rollback leaves all 4 rows.
             return std::vector<std::string>{
                 SuccessfulRunLines[0], "...Ok",   SuccessfulRunLines[2], "...Ok",
                 SuccessfulRunLines[4], "...Ok",   SuccessfulRunLines[6], "Не удалось восстановить (*.fdk -> *.fdb)!",
                 backInPlace,           f.database};
         },
         4},
        {"the put-back is refused: the original only in the safety copy",
         RestoreFailsHoldingTheFile,
         [](Fixture&) {},
         {"--database", "DB", "--before", "2000-01-01"},
         3,
         [&](const Fixture& f) {
             // "KEPT" stands for the kept file's generated name, matched at the loop. rowsLeft -1
             // sends the check to the safety copy, because the database path is still held.
             return std::vector<std::string>{SuccessfulRunLines[0],
                                             "...Ok",
                                             SuccessfulRunLines[2],
                                             "...Ok",
                                             SuccessfulRunLines[4],
                                             "...Ok",
                                             SuccessfulRunLines[6],
                                             "Файл БД ещё занят другим процессом, ожидание до 10 с...",
                                             "Не удалось восстановить (*.fdk -> *.fdb)!",
                                             "Файл, который был на месте БД, сохранён как:",
                                             "KEPT",
                                             "Не удалось вернуть оригинальный файл БД на место: файл занят другим "
                                             "процессом.",
                                             "Оригинал сохранён в файле:",
                                             f.bak};
         },
         -1},
        {"a dead run's journal: its copy put back",
         "",
         [](Fixture& f) {
             // It had copied the database and deleted rows, then died.
             WriteFileBytes(f.bak, ReadFileBytes(f.database));
             // The safety copy is written first, so the journal's fingerprint describes the copy's
             // bytes.
             auto files = platform::CreateFileSystem();
             // A journal at the Changing stage, with that fingerprint, reads to the program as a
             // run that died after it started changing the database.
             WriteFileBytes(f.journal, WriteJournalEntry({RunStage::Changing, Fingerprint(*files, f.bak)}));
             // Deleting one row makes the put-back visible: the count is back to 4 only if the
             // copy replaced this file.
             RunIsql(f.database, "DELETE FROM log WHERE id = 1;\n");
         },
         {"--database", "DB", "--before", "2000-01-01"},
         4,
         [&](const Fixture& f) {
             return std::vector<std::string>{interrupted, "Файл, который был на месте БД, сохранён как:", "KEPT",
                                             backInPlace, f.database};
         },
         4},
        {"a usage error",
         "",
         [](Fixture&) {},
         {"--database", "DB", "--before", "2000-13-01"},
         64,
         [](const Fixture&) { return std::vector<std::string>{}; },
         4},
    };
    // Each case gets a fresh folder, database and Firebird folder, so no file or lock carries over
    // between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The journal's path is derived from the database's path, as the program derives it.
        Fixture f{dir, dir.File("MAIN.fdb"), dir.File("MAIN.bak"), JournalName(dir.File("MAIN.fdb")), {}, {}};
        // The same tables and rows in every case: 4 in log, 2 of them older than the first
        // cut-off.
        CreateFirebirdDatabase(f.database, std::string(QuenorLogTables) + RowsAroundTheFirstCutOff);
        // An empty script keeps the real gbak; any other script takes its place.
        const std::string firebird = FirebirdFolder(dir.File("firebird"), c.gbakScript);
        c.arrange(f);
        // A failed ASSERT inside arrange only left the lambda; this skips the run for that case.
        if (testing::Test::HasFatalFailure())
            continue;
        const std::vector<std::string> arguments = WithDatabase(c.arguments, f.database);

        // The program runs to its end, or is killed after 120 s.
        ProgramResult result = RunProgram(dir, arguments, firebird, c.journal);
        // The descriptor lock and the journal claim are released only after the program has ended.
        // Releasing them earlier would let the program find the file free.
        f.heldDatabase.reset();
        f.heldJournal.journal.reset();

        // Standard error is printed alongside, since the program's diagnostics go there.
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
        // "KEPT" is replaced by the actual line only when that line starts with the database path
        // followed by ".quenor-kept-". Any other line leaves "KEPT" in place, and the comparison
        // fails.
        std::vector<std::string> expected = c.lines(f);
        for (std::size_t i = 0; i < expected.size() && i < result.lines.size(); ++i)
            if (expected[i] == "KEPT" && result.lines[i].rfind(f.database + ".quenor-kept-", 0) == 0)
                expected[i] = result.lines[i];
        // A run that ended with "Done!" sums up after it.
        const std::vector<std::string> lines =
            c.exitCode == 0 ? WithoutSummary(result.lines, c.journal ? "<6>" : "") : result.lines;
        EXPECT_EQ(lines, expected);
        // 64 is the usual usage-error exit code. Such a run writes nothing to standard output and
        // points to --help on standard error.
        if (c.exitCode == 64) {
            EXPECT_NE(result.errors.find("see --help"), std::string::npos) << result.errors;
        }
        // Each case except the put-back refusal counts the rows left in the database itself.
        if (c.rowsLeft >= 0) {
            EXPECT_EQ(QueryInteger(f.database, "SELECT COUNT(*) FROM log"), c.rowsLeft);
        } else {
            // The original waits in the safety copy, and the journal says so
            // to the next run.
            std::this_thread::sleep_for(seconds(4));
            // The safety copy still has all 4 rows.
            EXPECT_EQ(QueryInteger(f.bak, "SELECT COUNT(*) FROM log"), 4);
            // The journal is left at the Changing stage, so the next run finds the copy to put
            // back.
            EXPECT_EQ(ReadJournalEntry(ReadFileBytes(f.journal)).stage, RunStage::Changing);
        }
    }
}

// Each layout Firebird installs itself in on Linux is found with its own
// gbak and its own client, which the support log names.
TEST(CommandLineRun, EachFirebirdLayoutRunsWithItsOwnGbakAndClient)
{
    // canonical resolves links. The loader may report either the link or its target, and the
    // comparison at the end accepts both.
    const fs::path packagedClient = fs::canonical("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
    const struct {
        const char* name;
        bool kit;  // FIREBIRD names Firebird's own kit; else it is unset
        std::string client, gbak;  // relative to the kit
    } cases[] = {
        {"Firebird's own kit, named by FIREBIRD", true, "lib/libfbclient.so", "bin/gbak"},
        {"the distribution's packages", false, packagedClient, "/usr/bin/gbak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The packages case depends on there being no kit under /opt/firebird. GTEST_SKIP leaves
        // the whole test body, and this case is listed last.
        if (!c.kit && fs::exists("/opt/firebird/bin/gbak"))
            GTEST_SKIP() << "/opt/firebird holds a Firebird of its own here";
        TempDir dir;
        const std::string database = dir.File("MAIN.fdb");
        CreateFirebirdDatabase(database, std::string(QuenorLogTables) + RowsAroundTheFirstCutOff);
        std::string firebird;
        if (c.kit) {
            // The kit folder's name has a space in it; the run must handle that path as well.
            firebird = FirebirdFolder(dir.File("Firebird 5"), "");
            // The kit's client is a copy of the packaged library, placed at the kit's own lib
            // path.
            fs::create_directory(firebird + "/lib");
            fs::copy_file(packagedClient, firebird + "/lib/libfbclient.so");
        }

        // Paths relative to the kit are made absolute; the packages' paths already are.
        const std::string client = c.kit ? firebird + "/" + c.client : c.client;
        const std::string gbak = c.kit ? firebird + "/" + c.gbak : c.gbak;
        // The dry run counts through the client the run then uses.
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(dryRun ? "dry run" : "run");
            std::vector<std::string> arguments = {"--database", database, "--before", "2000-01-01"};
            if (dryRun)
                arguments.push_back("--dry-run");

            // With no kit, `firebird` is empty, so FIREBIRD is unset in the child.
            const ProgramResult result = RunProgram(dir, arguments, firebird, false);

            EXPECT_EQ(result.exitCode, 0) << result.errors;
            // The client by the path the loader took, which may be a link to it.
            const std::string clientPrefix = "quenor-cleaner: Firebird client: ";
            // The client's path is the text between the prefix and ", version ".
            const std::size_t at = result.errors.find(clientPrefix);
            ASSERT_NE(at, std::string::npos) << result.errors;
            const std::size_t from = at + clientPrefix.size();
            const std::string named = result.errors.substr(from, result.errors.find(", version ", at) - from);
            // The kit's client must be named exactly. The packaged one only needs to be the same
            // file, because the loader may name it through a link.
            EXPECT_TRUE(c.kit ? named == client : fs::equivalent(named, client)) << named;
            // Only a real run names its gbak; a dry run only counts.
            if (!dryRun) {
                EXPECT_NE(result.errors.find("quenor-cleaner: gbak: " + gbak + "\n"), std::string::npos)
                    << result.errors;
            }
        }
        // The dry run deleted nothing and the run deleted 2 of the 4 rows, leaving 2.
        EXPECT_EQ(QueryInteger(database, "SELECT COUNT(*) FROM log"), 2);
    }
}

TEST(CommandLineRun, ADryRunCountsWhatARunThenDeletesAndChangesNothing)
{
    const struct {
        const char* name;
        bool held;  // another process holds the database
        int exitCode;
        std::vector<std::string> lines;  // on standard output, after the room's line
    } cases[] = {
        {"old rows in both tables", false, 0, {"Строк старше выбранной даты: log — 2, ERRORS_LOG — 1."}},
        // As a run would be: the copy cannot be made.
        {"the database held by another process",
         true,
         1,
         {"Не удалось скопировать файл БД для подсчёта строк: файл занят другим процессом.", "SCRATCH"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The database has a folder of its own, so that FolderBytes compares only its files. A
        // separate scratch folder is handed to the child as TMPDIR.
        const std::string folder = dir.File("db");
        const std::string scratch = dir.File("tmp");
        fs::create_directory(folder);
        fs::create_directory(scratch);
        const std::string database = folder + "/MAIN.fdb";
        CreateFirebirdDatabase(database, std::string(QuenorLogTables) + RowsAroundTheFirstCutOff);
        const std::string firebird = FirebirdFolder(dir.File("firebird"), "");
        std::optional<platform::UniqueFd> held;
        if (c.held) {
            // A shared flock on the database, held for the whole dry run.
            held.emplace(open(database.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(held->Get(), LOCK_SH), 0);
        }
        // A byte-for-byte snapshot of the database folder, taken before the dry run.
        const auto before = FolderBytes(folder);
        const std::vector<std::string> arguments = {"--database", database, "--before", "2000-01-01", "--dry-run"};

        const ProgramResult result = RunProgram(dir, arguments, firebird, false, scratch);

        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
        ASSERT_FALSE(result.lines.empty());
        // The first line is always the disk-space line. Only its fixed start is compared, because
        // the size it names varies.
        EXPECT_EQ(result.lines[0].rfind("Места на диске для очистки достаточно: нужно не меньше ", 0), 0u)
            << result.lines[0];
        std::vector<std::string> expected = c.lines;
        // "SCRATCH" becomes the path of the counting copy inside the scratch folder.
        for (std::string& line : expected)
            if (line == "SCRATCH")
                line = scratch + "/quenor-cleaner-count-0.fdb";
        // Everything after the disk-space line must match the expected lines exactly.
        EXPECT_EQ(std::vector<std::string>(result.lines.begin() + 1, result.lines.end()), expected);
        EXPECT_TRUE(FolderBytes(folder) == before) << "the database's folder as it was, byte for byte";
        EXPECT_TRUE(fs::is_empty(scratch)) << "the count's copy is gone";
        // The held case stops here; the lock is released when `held` goes out of scope.
        if (c.held)
            continue;

        // The run itself deletes what the dry run counted.
        const ProgramResult run = RunProgram(dir, {"--database", database, "--before", "2000-01-01"}, firebird, false);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_GE(run.lines.size(), 3u);
        // The deleted counts are the third line from the end, and must equal the dry run's counts.
        EXPECT_EQ(run.lines[run.lines.size() - 3], "Удалено строк: log — 2, ERRORS_LOG — 1.");
        EXPECT_EQ(QueryInteger(database, "SELECT COUNT(*) FROM log"), 2);
        // ERRORS_LOG keeps one row after its one old row is deleted.
        EXPECT_EQ(QueryInteger(database, "SELECT COUNT(*) FROM ERRORS_LOG"), 1);
    }
}

// An event log that keeps what it is given, and answers as told.
class RecordingEventLog final : public platform::EventLog {
public:
    // One call to Write, as it was received.
    struct Entry {
        int id;
        platform::EventKind kind;
        std::vector<std::string> lines;
    };
    std::vector<Entry> entries;
    // Returned from every Write. A nonzero value is a refusal, which the run reports as a system
    // error.
    int answer = 0;

    int Write(int id, platform::EventKind kind, const std::vector<std::string>& lines) override
    {
        entries.push_back({id, kind, lines});
        // Entries are kept even when the answer is a refusal.
        return answer;
    }
};

// Standard output and error into files while it lives, as a scheduler's
// redirection takes them.
class RedirectedOutput {
public:
    // Saved copies of both descriptors are members. They are initialised before this body runs, so
    // they hold the original streams.
    RedirectedOutput(const std::string& out, const std::string& err)
    {
        Redirect(STDOUT_FILENO, out);
        Redirect(STDERR_FILENO, err);
    }
    ~RedirectedOutput()
    {
        // Only stdout is flushed. stderr is unbuffered by default, so all its output is already in
        // the file.
        std::fflush(stdout);
        // The saved copies put the original streams back; the UniqueFd members then close those
        // copies.
        dup2(savedOut_.Get(), STDOUT_FILENO);
        dup2(savedErr_.Get(), STDERR_FILENO);
    }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

private:
    static void Redirect(int fd, const std::string& path)
    {
        // Every stream is flushed first, so output buffered before the switch does not end up in
        // the new file.
        std::fflush(nullptr);
        // O_CLOEXEC applies only to this temporary descriptor. The copy made by dup2 does not
        // carry the flag, and the temporary closes at the end of the scope.
        const platform::UniqueFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        dup2(file.Get(), fd);
    }

    platform::UniqueFd savedOut_{dup(STDOUT_FILENO)};
    platform::UniqueFd savedErr_{dup(STDERR_FILENO)};
};

// The run in this process, with a log that records: for each way a run ends,
// one entry with the outcome's id and kind and the lines standard output
// got, in order; a failing log changes nothing but a line on standard error.
TEST(CommandLineRun, EachRunLeavesOneEntryWithItsOutcomesIdAndKindAndTheLinesItWrote)
{
    using platform::EventKind;
    // Stands in for gbak but only passes everything on to the real one.
    constexpr const char* RealGbak = "exec /usr/bin/gbak \"$@\"";
    struct Fixture {
        std::string database, bak, journal;
        std::optional<platform::UniqueFd> heldDatabase;
    };
    // For the cases that need nothing set up before the run.
    const auto nothing = [](Fixture&) {};
    // A plain cleaning run; each case passes it through WithDatabase.
    const std::vector<std::string> cleaning = {"--database", "DB", "--before", "2000-01-01"};  // "DB": its path
    const struct {
        const char* name;
        std::function<void(Fixture&)> arrange;
        std::vector<std::string> arguments;
        int exitCode;
        // The entry the log must receive; nullopt means the log gets nothing at all.
        std::optional<RunEvent> entry;
        // After the lines on standard output, as standard error has it too.
        std::string errorLine;
        const char* gbakScript = RealGbak;
        bool wrongKind = false;  // the registry's Firebird folder is not a string
        int logAnswer = 0;       // what the log answers to the entry
    } cases[] = {
        {"done", nothing, cleaning, 0, RunEvent{1000, EventKind::Information}, ""},
        {"refused: the database held by another process",
         [](Fixture& f) {
             f.heldDatabase.emplace(open(f.database.c_str(), O_RDONLY | O_CLOEXEC));
             ASSERT_EQ(flock(f.heldDatabase->Get(), LOCK_EX | LOCK_NB), 0);
         },
         cleaning, 1, RunEvent{1001, EventKind::Warning}, ""},
        {"rolled back", nothing, cleaning, 2, RunEvent{1002, EventKind::Error}, "", RestoreFails},
        {"the original only in the safety copy", nothing, cleaning, 3, RunEvent{1003, EventKind::Error}, "",
         RestoreFailsHoldingTheFile},
        {"a dead run's copy put back",
         [](Fixture& f) {
             WriteFileBytes(f.bak, ReadFileBytes(f.database));
             auto files = platform::CreateFileSystem();
             WriteFileBytes(f.journal, WriteJournalEntry({RunStage::Changing, Fingerprint(*files, f.bak)}));
         },
         cleaning, 4, RunEvent{1004, EventKind::Warning}, ""},
        {"ended by an error: its line last", nothing, cleaning, 3, RunEvent{1003, EventKind::Error},
         "quenor-cleaner: Invalid data type for 'DefaultInstance'", RealGbak, true},
        {"a usage error: its line alone",
         nothing,
         {"--database", "DB", "--before", "2000-13-01"},
         64,
         RunEvent{1064, EventKind::Error},
         "quenor-cleaner: --before needs a day that exists, as YYYY-MM-DD: '2000-13-01' (see --help)"},
        {"the version: no run, no entry", nothing, {"--version"}, 0, std::nullopt, ""},
        {"the log refuses the entry: the run and its exit code stand", nothing, cleaning, 0,
         RunEvent{1000, EventKind::Information}, "", RealGbak, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Fixture f{dir.File("MAIN.fdb"), dir.File("MAIN.bak"), JournalName(dir.File("MAIN.fdb")), {}};
        CreateFirebirdDatabase(f.database, std::string(QuenorLogTables) + RowsAroundTheFirstCutOff);
        c.arrange(f);
        if (testing::Test::HasFatalFailure())
            continue;
        const std::vector<std::string> arguments = WithDatabase(c.arguments, f.database);
        const std::string firebird = StandInFirebird(dir.File("firebird"), c.gbakScript) + "/";
        // Created here, these outlive each run that makeRun builds, because the run only holds
        // references to them.
        std::unique_ptr<platform::FileSystem> files = platform::CreateFileSystem();
        std::unique_ptr<platform::ProcessRunner> processes = platform::CreateProcessRunner();
        // RunFromCommandLine builds the run itself, with the host it supplies, through this
        // factory.
        const auto makeRun = [&](CleaningHost& host) {
            return std::make_unique<CleaningRun>(host, *files, *processes,
                                                 FakeRegistryFactory(true, true, firebird, c.wrongKind));
        };
        RecordingEventLog log;
        log.answer = c.logAnswer;

        // Stays -1 only if RunFromCommandLine never returned.
        int exitCode = -1;
        {
            // The redirection ends at the closing brace, before the files are read, so standard
            // output is flushed and the terminal is restored.
            const RedirectedOutput redirected(dir.File("stdout"), dir.File("stderr"));
            exitCode = RunFromCommandLine(arguments, makeRun, &log);
        }
        // The lock is released only after the run has ended.
        f.heldDatabase.reset();

        EXPECT_EQ(exitCode, c.exitCode);
        const std::string errors = ReadFileBytes(dir.File("stderr"));
        // Exactly one entry for a run, and none for "--version". Standard error is printed on a
        // mismatch.
        ASSERT_EQ(log.entries.size(), c.entry ? 1u : 0u) << errors;
        if (!c.entry)
            continue;
        EXPECT_EQ(log.entries[0].id, c.entry->id);
        EXPECT_EQ(log.entries[0].kind, c.entry->kind);
        // The lines as standard output has them, in order; a run ended by
        // an error, and a usage error, add the line standard error got.
        std::vector<std::string> lines = Lines(ReadFileBytes(dir.File("stdout")));
        // The registry's error ends the run before its first line.
        if (c.exitCode != 64 && c.errorLine.empty()) {
            // Every other case wrote at least one line to standard output.
            EXPECT_FALSE(lines.empty());
        }
        // The line that standard error got must also be the entry's last line.
        if (!c.errorLine.empty()) {
            lines.push_back(c.errorLine);
            EXPECT_NE(errors.find(c.errorLine + "\n"), std::string::npos) << errors;
        }
        EXPECT_EQ(log.entries[0].lines, lines);
        if (c.logAnswer != 0) {
            // A refusal with answer 5 still leaves the run's exit code at 0. The refusal shows up
            // only as this line on standard error, naming entry 1000.
            EXPECT_NE(errors.find("quenor-cleaner: the event log did not take the run's entry 1000 (system error 5)\n"),
                      std::string::npos)
                << errors;
        }
    }
}

}  // namespace
