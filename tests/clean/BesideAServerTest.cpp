// Whole runs on a database that a live Firebird server serves to a product
// writing into it all the while.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clean/CleaningRun.h"
#include "clean/SharedStrings.h"
#include "platform/FileSystem.h"
#include "platform/FirebirdInstallation.h"
#include "platform/ProcessRunner.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/FirebirdTestDatabase.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The product's own rows, numbered apart from the fixture's.
constexpr int FirstProductRow = 1000;

std::set<long long> ProductRowsIn(const std::string& database)
{
    std::set<long long> rows;
    std::istringstream output(
        RunIsql(database, "SELECT id FROM log WHERE id >= " + std::to_string(FirstProductRow) + ";"));
    for (std::string line; std::getline(output, line);) {
        const auto first = line.find_first_not_of(' ');
        if (first == std::string::npos || line.find_first_not_of("0123456789 ", first) != std::string::npos)
            continue;
        rows.insert(std::stoll(line.substr(first)));
    }
    return rows;
}

// The product: one workstation after another attaches through the server,
// commits one row and detaches, `pause` apart, or sooner after a refusal.
class Product {
public:
    Product(std::string database, std::chrono::milliseconds pause)
        : database_(std::move(database)), pause_(pause), thread_([this] { Write(); })
    {
    }
    ~Product() { Stop(); }
    Product(const Product&) = delete;
    Product& operator=(const Product&) = delete;

    // The rows whose commit the server confirmed.
    const std::vector<int>& Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return committed_;
    }

private:
    void Write()
    {
        for (int row = FirstProductRow; !stop_; ++row) {
            const bool done = RunThroughServer(
                database_, "INSERT INTO log VALUES (" + std::to_string(row) + ", CURRENT_TIMESTAMP);\nCOMMIT;\n");
            if (done)
                committed_.push_back(row);
            // A workstation that was refused tries again soon.
            std::this_thread::sleep_for(done ? pause_ : std::chrono::milliseconds(100));
        }
    }

    std::string database_;
    std::chrono::milliseconds pause_;
    std::atomic<bool> stop_{false};
    std::vector<int> committed_;
    std::thread thread_;
};

}  // namespace

// Whatever each run meets (the file held by the server at its copy, gbak
// refused, the product attached when the run would take the database, a
// put-back waiting for the server's LINGER), no row the product committed
// through the server is lost: each is in the database or in a file a run
// kept.
TEST(BesideAServer, EveryRowCommittedThroughTheServerEndsInTheDatabaseOrAKeptFile)
{
    const struct {
        const char* name;
        int lingerSeconds;
        std::chrono::milliseconds pause;
        int runs;
    } cases[] = {
        {"no linger, the product writing all the time", 0, 10ms, 6},
        {"a linger of 1 s, a row every 1.2 s", 1, 1200ms, 8},
    };
    auto files = platform::CreateFileSystem();
    auto processes = platform::CreateProcessRunner();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirebirdServer server;
        if (!server.Unavailable().empty())
            GTEST_SKIP() << server.Unavailable();
        TempDir dir;
        chmod(dir.Path().c_str(), 0755);
        server.GiveToServerAccount(dir.Path());
        const std::string database = dir.File("MAIN.fdb");
        CreateFirebirdDatabase(database, std::string(QuenorLogTables) + QuenorOldAndNewRows +
                                             "GRANT SELECT, INSERT ON log TO OPERATOR;\nCOMMIT;\n" +
                                             "ALTER DATABASE SET LINGER TO " + std::to_string(c.lingerSeconds) + ";\n");
        server.GiveToServerAccount(database);
        ASSERT_TRUE(RunThroughServer(database, "SELECT COUNT(*) FROM log;\n")) << "the product reaches the database";

        std::string endings;
        std::vector<int> committed;
        {
            Product product(database, c.pause);
            for (int run = 0; run < c.runs; ++run) {
                RecordingHost host;
                host.path = database;
                DBFileName = database;
                CleaningRun cleaning(host, *files, *processes, PlatformInstallationFinder(),
                                     platform::FirebirdClientLibraryNames());
                cleaning.RunCleaning();
                endings += " ";
                for (const std::string& event : host.events)
                    if (event.rfind("red ", 0) == 0 || event.rfind("green ", 0) == 0)
                        endings += " | " + event;
                endings += "\n";
                std::this_thread::sleep_for(300ms);
            }
            committed = product.Stop();
        }
        DBFileName.clear();
        EXPECT_TRUE(RunThroughServer(database, "SELECT COUNT(*) FROM log;\n"))
            << "the product still reaches the database\n"
            << endings;
        // The server lets go of every file, for the embedded engine to read.
        server.Stop();

        ASSERT_FALSE(committed.empty()) << "the product wrote while the runs went on\n" << endings;
        std::set<long long> found = ProductRowsIn(database);
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename().string().find(".quenor-kept-") != std::string::npos)
                for (long long row : ProductRowsIn(entry.path().string()))
                    found.insert(row);
        std::vector<int> lost;
        for (int row : committed)
            if (found.count(row) == 0)
                lost.push_back(row);
        EXPECT_TRUE(lost.empty()) << lost.size() << " of " << committed.size() << " committed rows lost, the first "
                                  << lost.front() << "; the runs ended:\n"
                                  << endings;
    }
}
