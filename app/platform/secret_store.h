#pragma once
// Stored accounts' passwords in the Secret Service (the desktop keyring),
// never in a file: the account files keep "" in the password slot.
//
// The keyring may take any time to answer (it can ask the user to unlock it
// first, or never answer at all), so no caller ever waits for it:
//
//   callers (any thread)       keyring thread (a GLib loop of its own)      UI thread
//   store, lookup, remove,  -> one request at a time, in the order given, -> the answer
//   forgetAllBut               through libsecret's asynchronous calls; a
//                              request not answered in kAnswerLimit is
//                              cancelled and answers as failed
//
// Lock: mutex_ guards the queue and the stopping flag, nothing else; the
// request in flight and the loop belong to the keyring thread. Destroying
// the store cancels the request in flight, drops the waiting ones without an
// answer and joins the thread. Without a session bus nothing is stored and
// nothing found, and the answer (still later, on the UI thread) says so.

#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace qv::plat {

class SecretStore {
public:
    using Done = std::function<void(bool ok)>;
    using Found = std::function<void(std::optional<QString> password)>;

    // A request the keyring has not answered by then is given up: long
    // enough for a person to answer the keyring's unlock prompt, short enough
    // that a keyring that never answers does not hold the queue for good.
    static constexpr std::chrono::seconds kAnswerLimit{60};

    // The application's store, made on first use.
    static SecretStore& shared();
    SecretStore();
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // Whether a keyring can be reached at all (a session bus exists); at once.
    static bool available();

    // Every answer runs later on the UI thread, never inside the call. Each
    // request concerns the passwords stored from this application's data
    // folder (as it is when the request is made) only: another set-up's
    // passwords on the same keyring, under the same account names, are
    // neither found nor changed.
    // store replaces the account's password, remove forgets it (ok also
    // when there was none), lookup finds nothing for an unknown account.
    void store(const QString& account, const QString& password, Done done = {});
    void lookup(const QString& account, Found found);
    void remove(const QString& account, Done done = {});
    // Forgets every password of this data folder whose account is not among
    // keep; ok only when every one of them is gone (a locked keyring keeps
    // them).
    void forgetAllBut(const QStringList& keep, Done done = {});

    struct Request;

private:
    void enqueue(std::unique_ptr<Request> request);
    void wake();
    void run();

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::deque<std::unique_ptr<Request>> queue_;
    bool stopping_ = false;
    // Keyring thread only.
    std::unique_ptr<Request> current_;
    std::thread thread_;

    friend struct SecretStoreThread;
};

}  // namespace qv::plat
