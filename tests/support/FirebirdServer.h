#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/TempDir.h"

// Debian's Firebird 3 SuperServer (firebird3.0-server), started for one test
// as user firebird on the default port with the tool's built-in account
// (SYSDBA, "plumtiger") and a product account (OPERATOR, "operator"), in a
// folder of its own: its security database, its settings and its lock files
// are the test's, never the machine's. Stopped when the object goes.
class FirebirdServer {
public:
    FirebirdServer();
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // Why the server cannot run here (not root, no package, the port
    // taken); empty once it listens.
    const std::string& Unavailable() const { return unavailable_; }
    // Stops the server and waits for its end; it lets go of every file.
    void Stop();
    // Makes `path` (a file or folder the test made) the server account's,
    // as a database the server serves is.
    void GiveToServerAccount(const std::string& path) const;

private:
    bool Start();

    TempDir root_;
    std::string unavailable_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t pid_ = -1;
};

// Runs `sql` through the server at 127.0.0.1 on the database at `path` as
// the product's account; whether isql ended without an error.
bool RunThroughServer(const std::string& path, const std::string& sql);
