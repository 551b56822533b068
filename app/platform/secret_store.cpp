/*
 * Runs libsecret requests on a thread of its own with a private GLib main context. Public calls
 * build a Request, which enqueue() queues under the mutex; wake() then posts an idle call to
 * next(), which moves one request into current_ only when none is in flight. start() gives that
 * request a cancellable and a time limit, libsecret's callbacks chain its steps, and finish()
 * posts the answer to the UI thread and wakes next() again. The destructor sets stopping_, empties
 * the queue and has stop() cancel the request in flight or quit the loop.
 */
#include "app/platform/secret_store.h"

#include <algorithm>

#include "app/platform/app_paths.h"
#include "app/platform/ui_thread.h"

// GLib names a member "signals", which Qt defines as a keyword; nothing here
// declares Qt signals.
#undef signals
#include <libsecret/secret.h>

namespace qv::plat {
namespace {

// Items carry the account and the data folder they were stored from, and
// every request names both: two set-ups of the application on one keyring (a
// trial beside the real one, a demo run) never find, replace or forget each
// other's passwords, even under the same account name. Items an early version
// stored without a data folder cannot be told apart by set-up, so none of
// them is ever found or forgotten.
const SecretSchema* schema() {
    // Two string attributes, account and home; the entry with a null name ends the attribute list.
    static const SecretSchema s = {"org.qvclient.Account",
                                   SECRET_SCHEMA_NONE,
                                   {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"home", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

}  // namespace

// One queued operation. Store uses password and label, Sweep uses keep, Lookup answers through
// found, and the other kinds answer through done; enqueue() fills home for every kind.
struct SecretStore::Request {
    enum class Kind { Store, Lookup, Remove, Sweep };
    Kind kind = Kind::Lookup;
    QByteArray account;
    QByteArray password;
    QByteArray label;
    QByteArray home;
    QStringList keep;
    Done done;
    Found found;
    // Keyring thread only, while the request is in flight.
    GCancellable* cancel = nullptr;
    GSource* limit = nullptr;
    std::vector<QByteArray> to_clear;
    std::optional<QString> password_found;

    // The time limit is destroyed before the cancellable is released, so over_time can no longer
    // run with a cancellable that has been freed.
    ~Request() {
        if (limit) {
            g_source_destroy(limit);
            g_source_unref(limit);
        }
        if (cancel) g_object_unref(cancel);
    }
};

// The keyring thread's side: starting requests and taking libsecret's
// answers. Everything here runs on that thread.
struct SecretStoreThread {
    // Returns at once while a request is in flight: finish() calls wake() again, so requests run
    // strictly one after another.
    static gboolean next(gpointer self_ptr) {
        auto* self = static_cast<SecretStore*>(self_ptr);
        if (self->current_) return G_SOURCE_REMOVE;
        {
            std::lock_guard lock(self->mutex_);
            if (self->stopping_) {
                g_main_loop_quit(self->loop_);
                return G_SOURCE_REMOVE;
            }
            if (self->queue_.empty()) return G_SOURCE_REMOVE;
            self->current_ = std::move(self->queue_.front());
            self->queue_.pop_front();
        }
        start(self);
        return G_SOURCE_REMOVE;
    }

    // Fires kAnswerLimit seconds after start(); cancelling makes the pending libsecret call
    // complete with an error, so the request finishes as failed.
    static gboolean over_time(gpointer cancel) {
        g_cancellable_cancel(static_cast<GCancellable*>(cancel));
        return G_SOURCE_REMOVE;
    }

    static void start(SecretStore* self) {
        SecretStore::Request& r = *self->current_;
        // Without a session bus, the request fails without contacting libsecret.
        if (!SecretStore::available()) {
            finish(self, false);
            return;
        }
        r.cancel = g_cancellable_new();
        r.limit =
            g_timeout_source_new_seconds(static_cast<guint>(SecretStore::kAnswerLimit.count()));
        g_source_set_callback(r.limit, over_time, r.cancel, nullptr);
        // Attached to the keyring thread's own context, so over_time runs on that thread, beside
        // the callbacks.
        g_source_attach(r.limit, self->context_);
        using Kind = SecretStore::Request::Kind;
        switch (r.kind) {
            case Kind::Store:
                // The account's earlier item of this data folder goes first,
                // so that a lookup finds one item, the new one.
                secret_password_clear(schema(), r.cancel, on_cleared_for_store, self, "account",
                                      r.account.constData(), "home", r.home.constData(), nullptr);
                break;
            case Kind::Lookup:
                secret_password_lookup(schema(), r.cancel, on_looked_up, self, "account",
                                       r.account.constData(), "home", r.home.constData(), nullptr);
                break;
            case Kind::Remove:
                secret_password_clear(schema(), r.cancel, on_removed, self, "account",
                                      r.account.constData(), "home", r.home.constData(), nullptr);
                break;
            case Kind::Sweep:
                // Finds every item of this data folder, whatever its account; on_searched filters
                // them.
                secret_password_search(schema(), SECRET_SEARCH_ALL, r.cancel, on_searched, self,
                                       "home", r.home.constData(), nullptr);
                break;
        }
    }

    // Frees the error; true only when there was one.
    static bool failed(GError* error) {
        if (!error) return false;
        g_error_free(error);
        return true;
    }

    static void on_cleared_for_store(GObject*, GAsyncResult* result, gpointer self_ptr) {
        auto* self = static_cast<SecretStore*>(self_ptr);
        GError* error = nullptr;
        // FALSE without an error means that nothing was cleared, and the store still goes on.
        secret_password_clear_finish(result, &error);
        if (failed(error)) {
            finish(self, false);
            return;
        }
        SecretStore::Request& r = *self->current_;
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, r.label.constData(),
                              r.password.constData(), r.cancel, on_stored, self, "account",
                              r.account.constData(), "home", r.home.constData(), nullptr);
    }

    static void on_stored(GObject*, GAsyncResult* result, gpointer self_ptr) {
        GError* error = nullptr;
        const gboolean ok = secret_password_store_finish(result, &error);
        finish(static_cast<SecretStore*>(self_ptr), !failed(error) && ok);
    }

    static void on_looked_up(GObject*, GAsyncResult* result, gpointer self_ptr) {
        auto* self = static_cast<SecretStore*>(self_ptr);
        GError* error = nullptr;
        gchar* password = secret_password_lookup_finish(result, &error);
        const bool bad = failed(error);
        if (password) {
            // A password that comes with an error is dropped, so the caller gets no value.
            if (!bad) self->current_->password_found = QString::fromUtf8(password);
            secret_password_free(password);
        }
        // No item and no error finishes with ok but an empty password_found, so found receives
        // nullopt, as on failure.
        finish(self, !bad);
    }

    static void on_removed(GObject*, GAsyncResult* result, gpointer self_ptr) {
        GError* error = nullptr;
        secret_password_clear_finish(result, &error);  // FALSE without error: there was none
        finish(static_cast<SecretStore*>(self_ptr), !failed(error));
    }

    static void on_searched(GObject*, GAsyncResult* result, gpointer self_ptr) {
        auto* self = static_cast<SecretStore*>(self_ptr);
        SecretStore::Request& r = *self->current_;
        GError* error = nullptr;
        GList* items = secret_password_search_finish(result, &error);
        if (failed(error)) {
            g_list_free_full(items, g_object_unref);
            finish(self, false);
            return;
        }
        // Each account not in keep is listed once, even when several items share it: items for a,
        // b and a with keep {a} give to_clear = [b].
        for (GList* it = items; it; it = it->next) {
            GHashTable* attributes =
                secret_retrievable_get_attributes(static_cast<SecretRetrievable*>(it->data));
            const auto* account =
                static_cast<const char*>(g_hash_table_lookup(attributes, "account"));
            if (account && !r.keep.contains(QString::fromUtf8(account)) &&
                std::find(r.to_clear.begin(), r.to_clear.end(), account) == r.to_clear.end())
                r.to_clear.emplace_back(account);
            g_hash_table_unref(attributes);
        }
        g_list_free_full(items, g_object_unref);
        clear_next(self);
    }

    // One clear at a time, taken from the back; each clear removes the items of that account and
    // this data folder.
    static void clear_next(SecretStore* self) {
        SecretStore::Request& r = *self->current_;
        if (r.to_clear.empty()) {
            finish(self, true);
            return;
        }
        const QByteArray account = r.to_clear.back();
        r.to_clear.pop_back();
        secret_password_clear(schema(), r.cancel, on_swept_one, self, "account",
                              account.constData(), "home", r.home.constData(), nullptr);
    }

    static void on_swept_one(GObject*, GAsyncResult* result, gpointer self_ptr) {
        auto* self = static_cast<SecretStore*>(self_ptr);
        GError* error = nullptr;
        // The search found the item, so clearing nothing means it stayed: a
        // locked keyring lists its items but clears none of them, without
        // an error.
        const gboolean cleared = secret_password_clear_finish(result, &error);
        // The first account that is not cleared ends the sweep as failed, and the accounts still
        // listed stay.
        if (failed(error) || !cleared) {
            finish(self, false);
            return;
        }
        clear_next(self);
    }

    // The request's answer goes to the UI thread, and the next one starts.
    static void finish(SecretStore* self, bool ok) {
        // current_ is emptied first, so the next() that wake() schedules sees nothing in flight;
        // r, with its cancellable and time limit, is freed when this function returns.
        std::unique_ptr<SecretStore::Request> r = std::move(self->current_);
        bool stopping;
        {
            std::lock_guard lock(self->mutex_);
            stopping = self->stopping_;
        }
        // While stopping, no answer is posted: the loop ends and done or found is never called.
        if (stopping) {
            g_main_loop_quit(self->loop_);
            return;
        }
        if (r->kind == SecretStore::Request::Kind::Lookup) {
            if (r->found)
                post([found = std::move(r->found), p = ok ? r->password_found : std::nullopt] {
                    found(p);
                });
        } else if (r->done) {
            post([done = std::move(r->done), ok] { done(ok); });
        }
        self->wake();
    }

    // With a request in flight, the cancellation makes its callback reach finish(), which sees
    // stopping_ and quits the loop.
    static gboolean stop(gpointer self_ptr) {
        auto* self = static_cast<SecretStore*>(self_ptr);
        // The request in flight answers as cancelled and then ends the loop.
        if (self->current_ && self->current_->cancel)
            g_cancellable_cancel(self->current_->cancel);
        else if (!self->current_)
            g_main_loop_quit(self->loop_);
        return G_SOURCE_REMOVE;
    }
};

// Function-local static, made on first use, whose destructor joins the keyring thread at program
// exit.
SecretStore& SecretStore::shared() {
    static SecretStore store;
    return store;
}

// The thread starts last, after the context and loop it runs are made.
SecretStore::SecretStore() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { run(); });
}

// stopping_ is set and the queue emptied under the lock, so no new request is queued and next()
// takes none after this.
SecretStore::~SecretStore() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    GSource* s = g_idle_source_new();
    g_source_set_callback(s, SecretStoreThread::stop, this, nullptr);
    g_source_attach(s, context_);
    g_source_unref(s);
    // After the join, only this thread touches current_, loop_ and context_, so they are released
    // here.
    thread_.join();
    current_.reset();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void SecretStore::run() {
    // As the thread-default context, it receives libsecret's asynchronous callbacks, so they run
    // on this thread.
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
}

// Called from the UI thread by enqueue() and from the keyring thread by finish(); attaching the
// idle source wakes the context.
void SecretStore::wake() {
    GSource* s = g_idle_source_new();
    g_source_set_callback(s, SecretStoreThread::next, this, nullptr);
    g_source_attach(s, context_);
    g_source_unref(s);
}

void SecretStore::enqueue(std::unique_ptr<Request> request) {
    // Answers are always posted, never called here, so a caller is never answered from inside its
    // own request.
    if (!available()) {
        // No keyring to wait for, not even behind a request to one that
        // stopped answering.
        if (request->found)
            post([found = std::move(request->found)] { found(std::nullopt); });
        else if (request->done)
            post([done = std::move(request->done)] { done(false); });
        return;
    }
    request->home = app_home().toUtf8();
    {
        std::lock_guard lock(mutex_);
        // During destruction the request is dropped without an answer.
        if (stopping_) return;
        queue_.push_back(std::move(request));
    }
    wake();
}

// Only checks that DBUS_SESSION_BUS_ADDRESS is set and not empty; a bus that is set but
// unreachable is left to the time limit.
bool SecretStore::available() {
    // Without a session bus libsecret would try to start one; the answer is
    // simply "no keyring".
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

void SecretStore::store(const QString& account, const QString& password, Done done) {
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::Store;
    r->account = account.toUtf8();
    r->password = password.toUtf8();
    // The label is the item's name as the keyring shows it.
    r->label = ("qvclient: " + account).toUtf8();
    r->done = std::move(done);
    enqueue(std::move(r));
}

void SecretStore::lookup(const QString& account, Found found) {
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::Lookup;
    r->account = account.toUtf8();
    r->found = std::move(found);
    enqueue(std::move(r));
}

void SecretStore::remove(const QString& account, Done done) {
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::Remove;
    r->account = account.toUtf8();
    r->done = std::move(done);
    enqueue(std::move(r));
}

void SecretStore::forgetAllBut(const QStringList& keep, Done done) {
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::Sweep;
    // Accounts are kept only when their stored account name matches an entry in keep exactly.
    r->keep = keep;
    r->done = std::move(done);
    enqueue(std::move(r));
}

}  // namespace qv::plat
