#pragma once
// The traffic database: one SQLite file with one row per day, written
// through a write-ahead log beside it while open ("-wal", "-shm"). Every
// value reaches SQL as a bound parameter, never as statement text. The file
// is the user's alone (0600, and so are the log's files); one that fails its
// integrity check at open (judged before anything writes to it) is kept
// aside as it was, with its logs, and a new one started;
// a writer finding the file locked by another (a second instance of the
// application) waits for it a while. A unique index on the day keeps it to
// one row a day whatever the number of instances writing; a file an earlier
// version left with several rows for a day is mended to one at open.
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

#include "app/shell/traffic/QVNetStatisticsInfo.h"
#include "app/shell/traffic/traffic_day.h"

struct sqlite3;

namespace qv::app {

class QVDBManager {
public:
    static constexpr const char* kTableName = "QVNetStatisticsInfo";
    static constexpr const char* kFileName = "QVdatabase.rdb";
    // How long a statement waits for another connection's write to end: a
    // day row is written in milliseconds, and the samples run on the UI
    // thread, which must not stall for long.
    static constexpr std::chrono::milliseconds kBusyTimeout{2000};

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
    // Where a damaged database was moved when this manager opened; "" when
    // it opened whole.
    const QString& keptAside() const { return keptAside_; }

    // Runs a statement that takes no values; false on failure.
    bool excuteSQLWithString(const char* sql);

    // Makes the day's row with these counts unless the day has one already
    // (another instance made it first), and returns the day's row as it then
    // stands; none when the file could not be written.
    std::optional<QVNetStatisticsInfo> insertNetStatisticsInfo(uint64_t mobile, uint64_t wifi,
                                                               const QVTrafficDay& day);
    // Sets the day's counts, making its row when it has none.
    bool updateNetStatisticsInfo(uint64_t mobile, uint64_t wifi, const QVTrafficDay& day);
    // The day's row as stored, read without the write lock (another
    // connection's write does not hold it up); zeros when the day has none
    // yet, none when the file could not be read.
    std::optional<QVNetStatisticsInfo> readNetStatisticsDay(const QVTrafficDay& day);
    // The row with the highest id; zeros when the table is empty.
    QVNetStatisticsInfo lastNetStatistics();

    uint64_t SumFlowOf3Gmonth(int year, int month);
    uint64_t SumFlowOfWifimonth(int year, int month);
    uint64_t SumFlowOf3Gweek(int year, int month, int week);
    uint64_t SumFlowOfWifiweek(int year, int month, int week);
    bool CleanNetStatisticsInfo(int year, int month);

private:
    bool openDB();
    // After the file was judged: the write-ahead log.
    void logAhead();
    // Moves the damaged file and its logs aside unchanged; false when they
    // could not all go (no new file is begun beside what stayed).
    bool keepDamagedAside();
    bool createTable();
    // True once the file keeps one row a day: merges the rows of a day an
    // earlier version wrote twice and adds the unique index, unless another
    // instance did so first.
    bool oneRowADay();
    // Inside a write transaction: the day's row, and a write of a day's
    // counts (values in the order mobile, Wi-Fi, year, month, week, weekday).
    std::optional<QVNetStatisticsInfo> dayRow(const QVTrafficDay& day);
    bool writeDay(const char* sql, uint64_t mobile, uint64_t wifi, const QVTrafficDay& day);
    uint64_t sum(const char* sql, int a, int b, int c, int count);

    QString path_;
    QString keptAside_;
    sqlite3* db_ = nullptr;
    bool oneRowADay_ = false;
};

}  // namespace qv::app
