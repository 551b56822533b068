#pragma once
// The traffic database: one SQLite file with one row per day. Every value
// reaches SQL as a bound parameter, never as statement text.
#include <QString>
#include <cstdint>

#include "app/shell/traffic/QVNetStatisticsInfo.h"
#include "app/shell/traffic/traffic_day.h"

struct sqlite3;

namespace qv::app {

class QVDBManager {
public:
    static constexpr const char* kTableName = "QVNetStatisticsInfo";
    static constexpr const char* kFileName = "QVdatabase.rdb";

    // The application's shared manager, on the database in the Documents
    // folder (created with the table when missing).
    static QVDBManager& shareDBManager();

    // A manager on the given file: opens (creating it when missing) and,
    // when it opened, creates the table.
    explicit QVDBManager(const QString& path);
    ~QVDBManager();
    QVDBManager(const QVDBManager&) = delete;
    QVDBManager& operator=(const QVDBManager&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    const QString& databasePath() const { return path_; }

    // Runs a statement that takes no values; false on failure.
    bool excuteSQLWithString(const char* sql);

    bool insertNetStatisticsInfo(uint64_t mobile, uint64_t wifi, const QVTrafficDay& day);
    bool updateNetStatisticsInfo(uint64_t mobile, uint64_t wifi, const QVTrafficDay& day);
    // The row with the highest id; zeros when the table is empty.
    QVNetStatisticsInfo lastNetStatistics();

    uint64_t SumFlowOf3Gmonth(int year, int month);
    uint64_t SumFlowOfWifimonth(int year, int month);
    uint64_t SumFlowOf3Gweek(int year, int month, int week);
    uint64_t SumFlowOfWifiweek(int year, int month, int week);
    bool CleanNetStatisticsInfo(int year, int month);

private:
    bool openDB();
    bool createTable();
    uint64_t sum(const char* sql, int a, int b, int c, int count);

    QString path_;
    sqlite3* db_ = nullptr;
};

}  // namespace qv::app
