#pragma once
// What a screen on top does when the application leaves or returns to the
// foreground. The delegate asks the top screen through this interface (the
// live player stops its streams, the record player logs out, the login
// screen restarts its spinner, the add-device menu its halo).

class QVLifecycleHandler {
public:
    virtual ~QVLifecycleHandler() = default;
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
};

// The login screen as the rest of the shell knows it (the alarm handling
// tells it apart and starts its login), without depending on its library.
class QVLoginScreenRole {
public:
    virtual ~QVLoginScreenRole() = default;
    virtual void login() = 0;
};

// The live player as the rest of the shell knows it (an alarm never
// interrupts it).
class QVPlayerScreenRole {
public:
    virtual ~QVPlayerScreenRole() = default;
};

// The traffic statistics plug in here (they start with the launch and
// follow the life cycle); every member may stay empty.
#include <functional>
struct QVTrafficHooks {
    std::function<void()> initNetStatistics;  // launch: open the database, start counting
    std::function<void()> rebase;             // read both interface counters as the new base
    std::function<void()> startTimer;         // idempotent
    std::function<void()> stopTimer;
};
