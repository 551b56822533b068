#include "player_hook.h"

#include <QLabel>
#include <QVBoxLayout>
#include <mutex>

#include "app/platform/screen.h"

namespace qv::live {
namespace {

std::mutex g_mutex;
PlayerFactory g_factory;
QList<PlayerRequest> g_requests;

class PlayerStandIn : public qv::plat::Screen {
public:
    explicit PlayerStandIn(const PlayerRequest& r) {
        setObjectName("player_stand_in");
        setTitle(QStringLiteral("实时视频"));
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(this);
        label->setObjectName("player_stand_in_text");
        label->setTextFormat(Qt::PlainText);  // outside text is never markup
        // lanEntry items 3, 1 and 2 are the display name, address and port, in the struct's order;
        // value() gives an empty text for a short list.
        label->setText(r.lanEntry.isEmpty()
                           ? QStringLiteral("通道 %1").arg(r.channel)
                           : QStringLiteral("%1 %2:%3 通道 %4")
                                 .arg(r.lanEntry.value(3), r.lanEntry.value(1), r.lanEntry.value(2))
                                 .arg(r.channel));
        layout->addWidget(label);
    }
};

}  // namespace

void set_player_factory(PlayerFactory factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

qv::plat::Screen* make_player(const PlayerRequest& request) {
    PlayerFactory factory;
    {
        std::lock_guard lock(g_mutex);
        g_requests.push_back(request);
        // Only the logged copy loses its tree; the factory still gets the whole request.
        g_requests.back().node.tree.reset();
        // The factory is copied under the lock and called after it is released, so a factory may
        // itself call make_player or set_player_factory without blocking on the lock.
        factory = g_factory;
    }
    if (factory)
        if (auto* s = factory(request)) return s;
    return new PlayerStandIn(request);
}

QList<PlayerRequest> player_requests() {
    std::lock_guard lock(g_mutex);
    return g_requests;
}

void clear_player_requests() {
    std::lock_guard lock(g_mutex);
    g_requests.clear();
}

}  // namespace qv::live
