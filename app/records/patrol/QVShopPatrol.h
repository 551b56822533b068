#pragma once
// The client of the platform's shop-patrol and pedestrian-counting
// services. Every operation builds its envelope, sends it through the
// generic web-service call under the signed-in account's platform handle,
// and blocks until the reply is parsed, so callers run it off the UI thread.
// One operation runs at a time (a mutex), and every result is handed out as
// a copy, so the login sequence, the player and the screens may call it from
// any thread.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/records/patrol/patrol_envelope.h"
#include "sdk/sdk.h"

class QVSession;

// A patrol record, item count or day count: the texts of the reply
// element's children, in document order.
using QVPatrolRecord = QStringList;
using QVPatrolRecords = QList<QVPatrolRecord>;
// Patrol item name to item ID.
using QVPatrolItemMap = QMap<QString, QString>;

class QVShopPatrol {
public:
    // What the client needs of the application: the platform handle of the
    // signed-in account (null when nobody is) and the overlay message.
    struct Environment {
        std::function<sdk_server_handle()> server;
        std::function<void(const QString&)> alert;
        std::string service_namespace;
        // The application's session object: with one, a request takes its
        // handle, and a request that gets no reply re-establishes a lost
        // session once and is sent again.
        std::function<QVSession*()> session;
    };

    // The process-wide client; created once, on first use.
    static QVShopPatrol& sharedShopPatrol();

    explicit QVShopPatrol(Environment env);
    QVShopPatrol(const QVShopPatrol&) = delete;
    QVShopPatrol& operator=(const QVShopPatrol&) = delete;

    // "GetPowerValue": whether the account may use pedestrian counting.
    bool isPowerOfPedestrianCounting();
    // "CheckShopPatrolPower": whether the account may use shop patrol.
    bool checkForShopRound();
    // "GetPatrolTypes": the patrol items, or nothing when no reply came.
    std::optional<QVPatrolItemMap> patroItems();
    // "GetPatrolHistory": one page (from 1) of patrol records.
    std::optional<QVPatrolRecords> getDetailPatrolInfo(const QString& start, const QString& end,
                                                       const QString& sn, quint64 pageIndex);
    // "AddPatrolHistory": stores a captured record with its picture.
    bool savedPatrolRecord(const QString& deviceID, const QString& deviceName,
                           const QString& patrolTypeIDs, const QString& createTime,
                           const QByteArray& imageFile);
    // "GetPatrolAnalytics": records per patrol item.
    std::optional<QVPatrolRecords> patrolAnalyticItems(const QString& start, const QString& end,
                                                       const QString& sn);
    // "GetVcaAnalytics": people in and out per day.
    std::optional<QVPatrolRecords> pedestrianCountings(const QString& start, const QString& end,
                                                       const QString& sn);
    // "AddPatrolType": the completion gets "0" when a reply parsed, else "1".
    void addPatrolItemsByName(const QString& name,
                              const std::function<void(const QString&)>& competitionMessage);
    bool addPatrolItemByName(const QString& name);
    // "RemovePatrolType" with item IDs joined by ",": the completion gets
    // "0" (removed) or "1".
    void removePatrolItemsByName(const QString& ids,
                                 const std::function<void(const QString&)>& competitionMessage);
    bool removePatrolItems(const QString& ids);

    // The largest count (position 2) of item counts: 1 for none, 0 for an
    // empty list, never below 0.
    static qint64 maxPatrolItemCountByPatrolAnalyticItems(
        const std::optional<QVPatrolRecords>& items);

    // The last answers, as copies.
    bool hasPatrolPower() const;
    bool hasPedestrianCountingPower() const;
    QVPatrolItemMap lastPatrolItems() const;

private:
    // The reply's XML text, or nothing when no reply came.
    std::optional<std::string> request(const char* operation,
                                       const qv::patrol::envelope_args_t& args);

    Environment env_;
    // One operation at a time: the reply state below belongs to it.
    mutable std::mutex lock_;
    QVPatrolItemMap patrolItems_;
    QVPatrolRecords detailPatrolItems_;
    QVPatrolRecords patrolAnalyticItems_;
    QVPatrolRecords pedestrianCountings_;
    bool hasPatrolPower_ = false;
    bool hasPedestrianCountingPower_ = false;
    bool savePatrolRecord_ = false;
};
