#include "app/platform/busy_cover.h"

#include <QEvent>
#include <algorithm>
#include <utility>

#include "app/platform/ui_thread.h"

namespace qv::plat {

BusyCover::BusyCover(std::function<void(const QString&)> show, std::function<void()> hide,
                     QObject* parent)
    : QObject(parent), show_(std::move(show)), hide_(std::move(hide)) {}

BusyCover::~BusyCover() = default;

std::shared_ptr<BusyHold> BusyCover::raise(const QString& text, QWidget* owner) {
    auto claim = std::make_shared<Claim>();
    claim->id = ++next_id_;
    claim->text = text;
    claim->owner = owner;
    claim->owned = owner != nullptr;
    const QPointer<BusyCover> self(this);
    if (is_ui_thread())
        add(claim);
    else
        post([self, claim] {
            if (self) self->add(claim);
        });
    return std::shared_ptr<BusyHold>(new BusyHold(self, claim));
}

QString BusyCover::text() const {
    const Claim* c = showing();
    return c != nullptr ? c->text : QString();
}

const BusyCover::Claim* BusyCover::showing() const {
    for (auto it = claims_.rbegin(); it != claims_.rend(); ++it)
        if (!(*it)->owned || ((*it)->owner && (*it)->owner->isVisible())) return it->get();
    return nullptr;
}

bool BusyCover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) update();
    return QObject::eventFilter(watched, event);
}

void BusyCover::add(const std::shared_ptr<Claim>& claim) {
    // Ended on its way here, or raised for a screen that went meanwhile.
    if (claim->ended.load() || (claim->owned && claim->owner.isNull())) return;
    claims_.push_back(claim);
    if (claim->owned) {
        const uint64_t id = claim->id;
        // The screen goes: so does what it raised, whatever its wait does.
        claim->watch =
            connect(claim->owner.data(), &QObject::destroyed, this, [this, id] { remove(id); });
        claim->owner->installEventFilter(this);
    }
    update();
}

void BusyCover::remove(uint64_t id) {
    const auto it = std::find_if(claims_.begin(), claims_.end(),
                                 [id](const std::shared_ptr<Claim>& c) { return c->id == id; });
    if (it == claims_.end()) return;
    (*it)->ended.store(true);
    disconnect((*it)->watch);
    const QPointer<QWidget> owner = (*it)->owner;
    claims_.erase(it);
    if (owner && std::none_of(claims_.begin(), claims_.end(),
                              [&](const auto& c) { return c->owner == owner; }))
        owner->removeEventFilter(this);
    update();
}

void BusyCover::update() {
    const Claim* c = showing();
    if (c == nullptr) {
        // Forgotten before the view hides: whatever the hiding sets off (the
        // focus moving) may raise a new hold, whose update must find the
        // view hidden and show it, not be undone after it returns.
        if (std::exchange(shown_, std::nullopt)) hide_();
        return;
    }
    // Only a change reaches the view: showing it again would raise it over
    // whatever was laid over it since.
    if (shown_ == c->text) return;
    shown_ = c->text;
    show_(c->text);
}

BusyHold::~BusyHold() {
    end();
}

void BusyHold::end() {
    if (claim_->ended.exchange(true)) return;
    const QPointer<BusyCover> cover = cover_;
    const uint64_t id = claim_->id;
    if (is_ui_thread()) {
        if (cover) cover->remove(id);
        return;
    }
    post([cover, id] {
        if (cover) cover->remove(id);
    });
}

}  // namespace qv::plat
