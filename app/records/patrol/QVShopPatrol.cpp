/*
 * Wraps the patrol web service. Each public call takes lock_, builds an envelope for one operation
 * through request, and sends it over the session's server. The reply is parsed with
 * reply_document_t, and most calls store the result in a member cache before returning it. Because
 * every call holds lock_ for the whole request, a slow request also delays the const getters that
 * read the cached flags. A missing or unparsable reply gives nullopt or false. Alerts and
 * completion callbacks run only after lock_ has been released.
 */
#include "app/records/patrol/QVShopPatrol.h"

#include <cstdlib>

#include "app/records/patrol/patrol_reply.h"
#include "app/shell/core/session_call.h"

using qv::patrol::integer_value;
using qv::patrol::record_of;
using qv::patrol::reply_document_t;

namespace {

// QString::toStdString produces UTF-8, which is what the envelope arguments carry.
std::string utf8(const QString& s) {
    return s.toStdString();
}

QVPatrolRecord to_record(const qv::patrol::record_t& r) {
    QVPatrolRecord out;
    out.reserve(static_cast<qsizetype>(r.size()));
    // Each text field of a parsed record is copied in order into the record.
    for (const auto& text : r) out << QString::fromStdString(text);
    return out;
}

// Every element named name as a record.
QVPatrolRecords records(const reply_document_t& doc, const char* name) {
    QVPatrolRecords out;
    doc.for_each(name, [&](xmlNode* n) { out << to_record(record_of(n)); });
    return out;
}

}  // namespace

QVShopPatrol::QVShopPatrol(Environment env) : env_(std::move(env)) {}

// The envelope is built from the operation and env_'s service namespace. Session and server are
// taken from env_ when set, else null, and the last lambda tells call_on_session that a missing
// reply counts as a failure.
std::optional<std::string> QVShopPatrol::request(const char* operation,
                                                 const qv::patrol::envelope_args_t& args) {
    const std::string envelope =
        qv::patrol::build_envelope(operation, env_.service_namespace, args);
    QVSession* const session = env_.session ? env_.session() : nullptr;
    return qv::app::call_on_session(
        session, env_.server ? env_.server() : nullptr,
        [&](sdk_server_handle s) { return platform_request(s, operation, envelope); },
        [](const std::optional<std::string>& reply) { return !reply.has_value(); });
}

bool QVShopPatrol::isPowerOfPedestrianCounting() {
    std::lock_guard hold(lock_);
    // Without a server the call returns false at once and leaves the cached flag untouched.
    if (!env_.server || !env_.server()) return false;
    const auto xml = request("GetPowerValue", {});
    if (!xml) return false;
    reply_document_t doc(*xml);
    if (!doc.ok()) return false;
    doc.for_each("GetPowerValueResult", [&](xmlNode* n) {
        // The value is tested against the mask 2, so 3 gives true and 1 gives false; with no
        // result element the previous cached flag is returned.
        hasPedestrianCountingPower_ = (integer_value(qv::patrol::node_text(n)) & 2) != 0;
    });
    return hasPedestrianCountingPower_;
}

bool QVShopPatrol::checkForShopRound() {
    std::lock_guard hold(lock_);
    if (!env_.server || !env_.server()) return false;
    const auto xml = request("CheckShopPatrolPower", {});
    if (!xml) return false;
    reply_document_t doc(*xml);
    if (!doc.ok()) return false;
    doc.for_each("Code", [&](xmlNode* n) {
        const long long code = integer_value(qv::patrol::node_text(n));
        // Codes 1 and 2 grant the right and any other code clears it; with several Code elements
        // the last one decides.
        hasPatrolPower_ = code == 1 || code == 2;
    });
    return hasPatrolPower_;
}

std::optional<QVPatrolItemMap> QVShopPatrol::patroItems() {
    std::unique_lock hold(lock_);
    // The cache is cleared first, so a failed call leaves lastPatrolItems empty.
    patrolItems_.clear();
    const auto xml = request("GetPatrolTypes", {});
    if (!xml) {
        // The alert runs outside lock_; it is shown only when no reply arrives, while an
        // unparsable reply returns nullopt without one.
        hold.unlock();
        if (env_.alert) env_.alert(QStringLiteral("获取巡查项失败"));
        return std::nullopt;
    }
    reply_document_t doc(*xml);
    if (!doc.ok()) return std::nullopt;
    doc.for_each("ShopPatrolItem", [&](xmlNode* item) {
        std::optional<std::string> id, name;
        for (const xmlNode* c = item->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const std::string field = qv::patrol::qualified_name(c);
            if (field == "ID") id = qv::patrol::node_text(c);
            if (field == "Name") name = qv::patrol::node_text(c);
        }
        // Items without both ID and Name are skipped; the map is keyed by name, so two items with
        // one name keep the later ID.
        if (id && name) patrolItems_[QString::fromStdString(*name)] = QString::fromStdString(*id);
    });
    return patrolItems_;
}

std::optional<QVPatrolRecords> QVShopPatrol::getDetailPatrolInfo(const QString& start,
                                                                 const QString& end,
                                                                 const QString& sn,
                                                                 quint64 pageIndex) {
    std::lock_guard hold(lock_);
    // Cleared before the request, so a failure leaves no records of a previous page behind;
    // pageIndex goes as decimal text and patrolTypeIDs empty.
    detailPatrolItems_.clear();
    const auto xml = request("GetPatrolHistory", {{"startTime", utf8(start)},
                                                  {"endTime", utf8(end)},
                                                  {"pageIndex", std::to_string(pageIndex)},
                                                  {"SN", utf8(sn)},
                                                  {"patrolTypeIDs", ""}});
    if (!xml) return std::nullopt;
    reply_document_t doc(*xml);
    if (!doc.ok()) return std::nullopt;
    detailPatrolItems_ = records(doc, "ShopPatrolInfo");
    return detailPatrolItems_;
}

bool QVShopPatrol::savedPatrolRecord(const QString& deviceID, const QString& deviceName,
                                     const QString& patrolTypeIDs, const QString& createTime,
                                     const QByteArray& imageFile) {
    std::lock_guard hold(lock_);
    const auto xml =
        request("AddPatrolHistory", {{"deviceID", utf8(deviceID)},
                                     {"deviceName", utf8(deviceName)},
                                     {"patrolTypeIDs", utf8(patrolTypeIDs)},
                                     {"createTime", utf8(createTime)},
                                     {"imageFile", imageFile.toBase64().toStdString()}});
    if (!xml) return false;
    reply_document_t doc(*xml);
    if (!doc.ok()) return false;
    doc.for_each("AddPatrolHistoryResult", [&](xmlNode* n) {
        // Saved only when the result reads 1; the flag is not reset first, so a reply without the
        // element returns the previous outcome.
        savePatrolRecord_ = integer_value(qv::patrol::node_text(n)) == 1;
    });
    return savePatrolRecord_;
}

std::optional<QVPatrolRecords> QVShopPatrol::patrolAnalyticItems(const QString& start,
                                                                 const QString& end,
                                                                 const QString& sn) {
    std::lock_guard hold(lock_);
    const auto xml =
        request("GetPatrolAnalytics",
                {{"startTime", utf8(start)}, {"endTime", utf8(end)}, {"SN", utf8(sn)}});
    if (!xml) return std::nullopt;
    reply_document_t doc(*xml);
    if (!doc.ok()) return std::nullopt;
    patrolAnalyticItems_ = records(doc, "CountedHistory");
    return patrolAnalyticItems_;
}

std::optional<QVPatrolRecords> QVShopPatrol::pedestrianCountings(const QString& start,
                                                                 const QString& end,
                                                                 const QString& sn) {
    std::lock_guard hold(lock_);
    const auto xml = request(
        "GetVcaAnalytics", {{"startTime", utf8(start)}, {"endTime", utf8(end)}, {"SN", utf8(sn)}});
    if (!xml) return std::nullopt;
    reply_document_t doc(*xml);
    if (!doc.ok()) return std::nullopt;
    pedestrianCountings_ = records(doc, "CountedVca");
    return pedestrianCountings_;
}

void QVShopPatrol::addPatrolItemsByName(
    const QString& name, const std::function<void(const QString&)>& competitionMessage) {
    std::unique_lock hold(lock_);
    const auto xml =
        request("AddPatrolType", qv::patrol::envelope_args_t{{"patrolName", utf8(name)}});
    // Reports "0" when a reply arrives and parses and "1" otherwise; what the reply says is not
    // examined. addPatrolItemByName below only checks that a reply came back.
    const bool parsed = xml && reply_document_t(*xml).ok();
    hold.unlock();
    if (competitionMessage) competitionMessage(parsed ? QStringLiteral("0") : QStringLiteral("1"));
}

bool QVShopPatrol::addPatrolItemByName(const QString& name) {
    std::lock_guard hold(lock_);
    return request("AddPatrolType", qv::patrol::envelope_args_t{{"patrolName", utf8(name)}})
        .has_value();
}

void QVShopPatrol::removePatrolItemsByName(
    const QString& ids, const std::function<void(const QString&)>& competitionMessage) {
    std::unique_lock hold(lock_);
    const auto xml =
        request("RemovePatrolType", qv::patrol::envelope_args_t{{"patrolID", utf8(ids)}});
    QString answer = QStringLiteral("1");
    if (xml) {
        reply_document_t doc(*xml);
        if (doc.ok()) {
            int code = 0;
            doc.for_each("Code", [&](xmlNode* n) {
                // A non-zero Code gives "0" and a zero Code gives "1". A parsed reply with no Code
                // element also gives "0", because code starts at 0, while no reply or a parse
                // failure keeps "1".
                code = integer_value(qv::patrol::node_text(n)) != 0 ? 0 : 1;
            });
            answer = QString::number(code);
        }
    }
    hold.unlock();
    if (competitionMessage) competitionMessage(answer);
}

bool QVShopPatrol::removePatrolItems(const QString& ids) {
    std::lock_guard hold(lock_);
    return request("RemovePatrolType", qv::patrol::envelope_args_t{{"patrolID", utf8(ids)}})
        .has_value();
}

// No records gives 1 and an empty list gives 0; otherwise the result is the largest third field
// read as an integer, with rows of two or fewer fields ignored. For example, third fields "3" and
// "7" give 7, and only short rows give 0.
qint64 QVShopPatrol::maxPatrolItemCountByPatrolAnalyticItems(
    const std::optional<QVPatrolRecords>& items) {
    if (!items) return 1;
    if (items->isEmpty()) return 0;
    qint64 top = 0;
    for (const auto& item : *items)
        if (item.size() > 2) top = std::max<qint64>(top, integer_value(utf8(item.at(2))));
    return top;
}

bool QVShopPatrol::hasPatrolPower() const {
    // The getters take lock_ too, so they wait for any request in progress.
    std::lock_guard hold(lock_);
    return hasPatrolPower_;
}

bool QVShopPatrol::hasPedestrianCountingPower() const {
    std::lock_guard hold(lock_);
    return hasPedestrianCountingPower_;
}

QVPatrolItemMap QVShopPatrol::lastPatrolItems() const {
    std::lock_guard hold(lock_);
    return patrolItems_;
}
