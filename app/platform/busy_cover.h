#pragma once
// Who keeps a window-wide busy cover up. The cover is one view for the whole
// process (the application's busy shade); a wait raises it on behalf of the
// screen it waits for and holds it while it runs. The cover shows while any
// hold is live, with the text of the newest, and a hold ends
//
//  - when its wait ends: BusyHold::end(), or the last copy of the hold goes.
//    A wait keeps its hold in whatever it carries to its end (a
//    TimeoutRace's keep_until_claimed(), the answer's closure), so the
//    answer and the time-out both end it, whichever comes first;
//  - when the screen it was raised for goes (popped, dismissed, closed with
//    whatever presented it), whether or not its wait has ended.
//
// While that screen is hidden (another pushed over it in its navigation, a
// menu entry opened there) its claim shows nothing: the cover is not laid
// over a screen that does not wait. It shows again if the screen comes back
// while its wait still runs.
//
// So no handler has to remember to take the cover away, a screen closed
// under a wait (an alarm notification closing a form, say) leaves nothing
// over the window, and a late answer for a screen that is gone cannot take
// away a cover raised since for another.
//
// raise() and ending a hold work from any thread; the claims and the view
// are touched on the UI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv::plat {

class BusyHold;

class BusyCover : public QObject {
    Q_OBJECT
public:
    // show puts the view up with a text (with a new text when it is up
    // already); hide takes it away. Both run on the UI thread.
    BusyCover(std::function<void(const QString&)> show, std::function<void()> hide,
              QObject* parent = nullptr);
    ~BusyCover() override;

    // Raises the cover with text for a wait on behalf of owner (null: for
    // the wait alone). Any thread; owner must stay alive until the call
    // returns.
    std::shared_ptr<BusyHold> raise(const QString& text, QWidget* owner);

    // Holds live now, and the text shown, empty when none shows (UI thread).
    int holds() const { return static_cast<int>(claims_.size()); }
    QString text() const;

protected:
    // The owners' showing and hiding.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BusyHold;
    struct Claim {
        uint64_t id = 0;
        QString text;
        QPointer<QWidget> owner;
        bool owned = false;
        QMetaObject::Connection watch;  // of the owner's end (UI thread)
        // Set by whichever ends the claim first; a raise still on its way
        // to the UI thread then has nothing to add.
        std::atomic<bool> ended{false};
    };

    void add(const std::shared_ptr<Claim>& claim);
    void remove(uint64_t id);
    // The newest claim whose screen is shown (or that has none), or null.
    const Claim* showing() const;
    // Shows that claim's text, or hides the view when there is none.
    void update();

    const std::function<void(const QString&)> show_;
    const std::function<void()> hide_;
    std::vector<std::shared_ptr<Claim>> claims_;  // oldest first
    std::atomic<uint64_t> next_id_{0};
    std::optional<QString> shown_;  // the text the view shows, when up
};

// One wait's claim on the cover. Ends once: at end() or when destroyed.
class BusyHold {
public:
    ~BusyHold();
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

    // Any thread; a second call does nothing.
    void end();

private:
    friend class BusyCover;
    BusyHold(QPointer<BusyCover> cover, std::shared_ptr<BusyCover::Claim> claim)
        : cover_(std::move(cover)), claim_(std::move(claim)) {}

    const QPointer<BusyCover> cover_;
    const std::shared_ptr<BusyCover::Claim> claim_;
};

}  // namespace qv::plat
