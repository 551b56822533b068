#include "app/platform/busy_cover.h"

#include <algorithm>

#include "app/platform/ui_thread.h"

namespace qv::plat {

BusyCover::BusyCover(std::function<void(const QString&)> show, std::function<void()> hide,
                     QObject* parent)
    : QObject(parent), show_(std::move(show)), hide_(std::move(hide)) {}

BusyCover::~BusyCover() = default;

std::shared_ptr<BusyHold> BusyCover::raise(const QString& text, QObject* owner) {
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
    return claims_.empty() ? QString() : claims_.back()->text;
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
    }
    update();
}

void BusyCover::remove(uint64_t id) {
    const auto it = std::find_if(claims_.begin(), claims_.end(),
                                 [id](const std::shared_ptr<Claim>& c) { return c->id == id; });
    if (it == claims_.end()) return;
    (*it)->ended.store(true);
    disconnect((*it)->watch);
    claims_.erase(it);
    update();
}

void BusyCover::update() {
    // Called after a claim came or went: an empty list means the last one
    // just went.
    if (claims_.empty())
        hide_();
    else
        show_(claims_.back()->text);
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
