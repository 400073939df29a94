/*
 * Starts a private Firebird server for one test, stops it again, and runs SQL through it. The
 * constructor calls Start, which checks in turn for root, the server program, the firebird account
 * and a free port 3050; at the first failure it stores the reason in unavailable_ and returns
 * false. Otherwise it copies the package settings into the test folder and points them at a
 * security database it makes there with isql. It then gives the folder to firebird, forks the
 * server under that account and polls the port until the server listens. Stop, which the
 * destructor also calls, ends the child whose id pid_ holds.
 */
#include "tests/support/FirebirdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/FileBytes.h"

namespace {

constexpr const char* ServerProgram = "/usr/sbin/firebird";
constexpr const char* PackageSettings = "/etc/firebird/3.0/";
constexpr int DefaultPort = 3050;

// A loopback connect succeeds only when something accepts on the port. Start uses it twice: before
// the fork the port must be free, and after it the port signals that the server is ready.
bool SomethingListensOnTheDefaultPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(DefaultPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool listening = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return listening;
}

// Runs a shell command; whether it exited 0. Its output goes to `log`.
bool Shell(const std::string& command, const std::string& log)
{
    // The parentheses group the whole command, so standard output and errors from every part of it
    // append to the log. The quotes keep a log path with spaces intact.
    const std::string line = "(" + command + ") >>'" + log + "' 2>&1";
    return std::system(line.c_str()) == 0;
}

}  // namespace

FirebirdServer::FirebirdServer()
{
    // Start can fail after the fork when the server does not listen within the minute. pid_ then
    // still names the running child, so it is ended at once.
    if (!Start() && pid_ > 0)
        Stop();
}

FirebirdServer::~FirebirdServer()
{
    Stop();
}

bool FirebirdServer::Start()
{
    if (geteuid() != 0) {
        unavailable_ = "only root may start a server as user firebird";
        return false;
    }
    if (access(ServerProgram, X_OK) != 0) {
        unavailable_ = std::string(ServerProgram) + " is missing (package firebird3.0-server)";
        return false;
    }
    const passwd* account = getpwnam("firebird");
    if (account == nullptr) {
        unavailable_ = "no user firebird";
        return false;
    }
    uid_ = account->pw_uid;
    gid_ = account->pw_gid;
    if (SomethingListensOnTheDefaultPort()) {
        unavailable_ = "another server listens on port 3050";
        return false;
    }
    const std::string root = root_.Path();
    const std::string log = root + "/start.log";
    namespace fs = std::filesystem;
    std::error_code error;
    for (const char* name : {"firebird.conf", "databases.conf", "plugins.conf", "fbintl.conf"})
        fs::copy_file(std::string(PackageSettings) + name, root + "/" + name, error);
    if (error) {
        unavailable_ = "the package's settings cannot be copied: " + error.message();
        return false;
    }
    // Makes the server use the folder's own security database and bind only to loopback.
    std::ofstream(root + "/firebird.conf", std::ios::app)
        << "\nSecurityDatabase = " << root << "/security3.fdb\nRemoteBindAddress = 127.0.0.1\n";
    // The accounts, made on the embedded engine before the server runs.
    const std::string accounts = root + "/accounts.sql";
    WriteFileBytes(accounts, "CREATE DATABASE '" + root +
                                 "/security3.fdb';\n"
                                 "CREATE USER SYSDBA PASSWORD 'plumtiger';\n"
                                 "CREATE USER OPERATOR PASSWORD 'operator';\nCOMMIT;\n");
    // FIREBIRD points isql at the copied settings, so the accounts go into the test's security
    // database.
    if (!Shell("FIREBIRD='" + root + "' isql-fb -q -b -user SYSDBA -i '" + accounts + "'", log)) {
        unavailable_ = "the security database was not made: " + ReadFileBytes(log);
        return false;
    }
    fs::create_directories(root + "/lock", error);
    fs::create_directories("/run/firebird3.0", error);
    chmod(root.c_str(), 0755);
    if (!Shell("chown -R firebird:firebird '" + root + "' /run/firebird3.0", log)) {
        unavailable_ = "the server's folder cannot be given to firebird: " + ReadFileBytes(log);
        return false;
    }

    // The group must be set before the user: once setuid drops root, setgid would fail. Exit code
    // 126 marks a failed setup and 127 a failed exec.
    pid_ = fork();
    if (pid_ == 0) {
        const int output = open(log.c_str(), O_WRONLY | O_APPEND);
        if (output >= 0) {
            dup2(output, STDOUT_FILENO);
            dup2(output, STDERR_FILENO);
        }
        if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)
            _exit(126);
        setenv("FIREBIRD", root.c_str(), 1);
        // Keeps the server's lock files inside the test folder.
        setenv("FIREBIRD_LOCK", (root + "/lock").c_str(), 1);
        if (chdir(root.c_str()) != 0)
            _exit(126);
        execl(ServerProgram, ServerProgram, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) {
        unavailable_ = "fork failed";
        return false;
    }
    // A loaded machine may take several seconds to start it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!SomethingListensOnTheDefaultPort()) {
        int status = 0;
        // With WNOHANG, waitpid returns the child's id only once it has exited. pid_ is cleared so
        // Stop never signals a reaped process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            unavailable_ = "the server ended at its start: " + ReadFileBytes(log);
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            unavailable_ = "the server did not listen within a minute: " + ReadFileBytes(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void FirebirdServer::Stop()
{
    if (pid_ <= 0)
        return;
    // SIGTERM lets the server close its files. If it has not ended after 30 seconds, SIGKILL and a
    // blocking wait reap it.
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
}

void FirebirdServer::GiveToServerAccount(const std::string& path) const
{
    if (chown(path.c_str(), uid_, gid_) != 0)
        throw std::runtime_error("cannot give " + path + " to firebird");
}

bool RunThroughServer(const std::string& path, const std::string& sql)
{
    const std::string command =
        "isql-fb -q -b -user OPERATOR -pass operator -i /dev/stdin '127.0.0.1:" + path + "' >/dev/null 2>&1";
    // In "w" mode the SQL goes to isql's standard input, which it reads through /dev/stdin. pclose
    // returns isql's wait status, which is zero only on a clean exit.
    FILE* isql = popen(command.c_str(), "w");
    if (isql == nullptr)
        return false;
    std::fputs(sql.c_str(), isql);
    return pclose(isql) == 0;
}
