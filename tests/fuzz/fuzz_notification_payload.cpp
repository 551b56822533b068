// The alarm payload as it comes off the notification socket: any bytes, cut
// into two pieces anywhere, end in the same state as in one piece, and a
// complete payload is read key by key and decided on without harm.
//
// Input: one byte for where the cut falls, then the bytes of the connection.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/platform/remote_notification_payload.h"
#include "app/shell/notify/push_payload.h"

using qv::plat::RemoteNotificationPayload;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    const qsizetype cut = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);

    RemoteNotificationPayload whole;
    whole.feed(bytes);
    RemoteNotificationPayload pieces;
    pieces.feed(QByteArrayView(bytes).first(cut));
    pieces.feed(QByteArrayView(bytes).sliced(cut));
    if (whole.state() != pieces.state() || whole.payload() != pieces.payload()) std::abort();
    if (whole.state() != RemoteNotificationPayload::State::Complete) return 0;

    const qv::app::QVPushPayload p = qv::app::parsePushPayload(whole.payload());
    if (p.sn && !p.snPresent) std::abort();
    for (auto top : {qv::app::PushTopScreen::Player, qv::app::PushTopScreen::Login,
                     qv::app::PushTopScreen::TabBar, qv::app::PushTopScreen::Other}) {
        const auto d = qv::app::decidePush(p, top, true, true, true,
                                           [](const QString& sn) { return sn.startsWith('Q'); });
        if (d.showAlert && (d.alertText != p.alertText || !p.hasAlertText())) std::abort();
    }
    return 0;
}
