#include "app/shell/traffic/QVDBManager.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "app/platform/plist.h"

namespace qv::app {
namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return {};
    return Statement(raw);
}

void bindAll(sqlite3_stmt* s, std::initializer_list<int64_t> values) {
    int index = 1;
    for (int64_t v : values) sqlite3_bind_int64(s, index++, v);
}

bool runToEnd(sqlite3_stmt* s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

// One write transaction, begun immediate: it takes the write lock before it
// reads anything, waiting for another connection's write within the busy
// time-out. A deferred transaction starts as a reader, and a reader that
// then asks for the write lock while another connection writes is answered
// busy at once (waiting could deadlock), without the busy wait.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : db_(db), begun_(exec(db, "begin immediate")) {}
    ~WriteTransaction() {
        if (begun_) exec(db_, "rollback");
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool begun() const { return begun_; }
    bool commit() {
        if (!begun_) return false;
        begun_ = !exec(db_, "commit");
        return !begun_;
    }

private:
    static bool exec(sqlite3* db, const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    sqlite3* db_;
    bool begun_;
};

// Runs a prepared write with its values in a write transaction of its own.
bool runWrite(sqlite3* db, const char* sql, std::initializer_list<int64_t> values) {
    if (!db) return false;
    WriteTransaction transaction(db);
    if (!transaction.begun()) return false;
    Statement s = prepare(db, sql);
    if (!s) return false;
    bindAll(s.get(), values);
    return runToEnd(s.get()) && transaction.commit();
}

// Counts are unsigned 64-bit in memory and stored in SQLite's signed 64-bit
// integers bit for bit, so a count of 2^63 or more reads back unchanged.
int64_t toColumn(uint64_t v) {
    return static_cast<int64_t>(v);
}

// The statistics are the user's own: the file, and the journal SQLite makes
// beside it with the file's mode.
constexpr mode_t kFileMode = 0600;

// Makes the file owner-only before SQLite opens it: created so when missing,
// closed to others when an earlier version left it open.
void makePrivate(const QByteArray& file) {
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::fchmod(fd, kFileMode);
    ::close(fd);
}

enum class Verdict { Intact, Damaged, Unknown };

// Damaged: not a database, or failing its integrity check; a database busy
// or unreadable for another reason is not judged.
Verdict integrity(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "pragma integrity_check", -1, &raw, nullptr);
    Statement s(raw);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        return text != nullptr && std::string_view(text) == "ok" ? Verdict::Intact
                                                                 : Verdict::Damaged;
    }
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? Verdict::Damaged
                                                                 : Verdict::Unknown;
}

// Judges the file through a connection that cannot write: it neither rolls
// a hot journal back nor, closing, copies the write-ahead log into the file,
// so a damaged file and its log stay as they were for whoever looks at them.
// Not judged when a hot journal must be rolled back first.
Verdict judgeWithoutWriting(const QByteArray& file) {
    sqlite3* db = nullptr;
    Verdict verdict = Verdict::Unknown;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, static_cast<int>(QVDBManager::kBusyTimeout.count()));
        verdict = integrity(db);
    }
    sqlite3_close(db);
    return verdict;
}

constexpr const char* kCreateTable =
    "create table if not exists QVNetStatisticsInfo (id integer primary key autoincrement, "
    "Mobile_flow integer, Wifi_flow integer, Year integer, Month integer,Week integer, "
    "Weekday integer,Reserve integer)";
// One row a day: the index on the day that the inserts below rely on. The
// table itself stays as every version made it.
constexpr const char* kDayIndexName = "QVNetStatisticsInfoDay";
constexpr const char* kDayIndex =
    "create unique index if not exists QVNetStatisticsInfoDay on QVNetStatisticsInfo "
    "(Year, Month, Week, Weekday)";
// Two instances of an earlier version could each make a row for the same
// day, and each of their writes then set the day's counts in all its rows:
// a day's rows hold the same counts, or 0 in one made after the day's last
// write. So the largest counts are the day's, and go to its newest row (the
// one a launch reads); adding them would keep the day counted twice.
constexpr const char* kMergeDays =
    "update QVNetStatisticsInfo set "
    "Mobile_flow=(select max(d.Mobile_flow) from QVNetStatisticsInfo d where d.Year is "
    "QVNetStatisticsInfo.Year and d.Month is QVNetStatisticsInfo.Month and d.Week is "
    "QVNetStatisticsInfo.Week and d.Weekday is QVNetStatisticsInfo.Weekday), "
    "Wifi_flow=(select max(d.Wifi_flow) from QVNetStatisticsInfo d where d.Year is "
    "QVNetStatisticsInfo.Year and d.Month is QVNetStatisticsInfo.Month and d.Week is "
    "QVNetStatisticsInfo.Week and d.Weekday is QVNetStatisticsInfo.Weekday) "
    "where id in (select max(id) from QVNetStatisticsInfo group by Year, Month, Week, Weekday "
    "having count(*) > 1)";
constexpr const char* kDropMergedDays =
    "delete from QVNetStatisticsInfo where id not in (select max(id) from QVNetStatisticsInfo "
    "group by Year, Month, Week, Weekday)";
// A day's row is looked for before one is made, both within one write
// transaction, so no other instance writes in between. (An insert that gives
// way to the unique index would still use up a row number.)
constexpr const char* kInsert =
    "insert into QVNetStatisticsInfo (Mobile_flow,Wifi_flow,Year,Month,Week,Weekday,Reserve) "
    "values (?,?,?,?,?,?,0)";
constexpr const char* kUpdate =
    "update QVNetStatisticsInfo set Mobile_flow=?,Wifi_flow=? where year=? and month=? and "
    "week=? and weekday=?";
constexpr const char* kDay =
    "select * from QVNetStatisticsInfo where Year=? and Month=? and Week=? and Weekday=?";
constexpr const char* kLast =
    "select * from QVNetStatisticsInfo where id = (select max(id) from QVNetStatisticsInfo)";
constexpr const char* kSum3GMonth =
    "select sum(Mobile_flow) from QVNetStatisticsInfo where year=? and month=?";
constexpr const char* kSumWifiMonth =
    "select sum(Wifi_flow) from QVNetStatisticsInfo where year=? and month=?";
constexpr const char* kSum3GWeek =
    "select sum(Mobile_flow) from QVNetStatisticsInfo where year=? and month=? and week=? ";
constexpr const char* kSumWifiWeek =
    "select sum(Wifi_flow) from QVNetStatisticsInfo where year=? and month=? and week=? ";
constexpr const char* kClean =
    "update QVNetStatisticsInfo set Mobile_flow=0,Wifi_flow=0 where year=? and month=?";

// A row as "select *" gives it.
QVNetStatisticsInfo rowOf(sqlite3_stmt* s) {
    QVNetStatisticsInfo row;
    row.net_id = sqlite3_column_int64(s, 0);
    row.mobile_flow = sqlite3_column_int64(s, 1);
    row.wifi_flow = sqlite3_column_int64(s, 2);
    row.year = sqlite3_column_int64(s, 3);
    row.month = sqlite3_column_int64(s, 4);
    row.week = sqlite3_column_int64(s, 5);
    row.weekday = sqlite3_column_int64(s, 6);
    return row;
}

}  // namespace

QVDBManager::QVDBManager(const QString& path) : path_(path) {
    // The statistics of a damaged file are lost either way; keeping it aside
    // lets someone look at it, and a new file counts on. The file is made
    // private before the look, which may make the log's files beside it with
    // the file's mode.
    makePrivate(QFile::encodeName(path_));
    const Verdict verdict = judgeWithoutWriting(QFile::encodeName(path_));
    if (verdict == Verdict::Damaged && !keepDamagedAside()) return;
    if (!openDB()) return;
    if (verdict == Verdict::Unknown && integrity(db_) == Verdict::Damaged) {
        // Judged only once this connection had rolled the hot journal back,
        // as any reader must; what it read stays as it is.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
        if (!keepDamagedAside() || !openDB()) return;
    }
    logAhead();
    createTable();
}

QVDBManager::~QVDBManager() {
    if (db_) sqlite3_close(db_);
}

bool QVDBManager::keepDamagedAside() {
    keptAside_ = plat::keep_aside(path_);
    if (keptAside_.isEmpty()) return false;
    // Its logs go with it, as they are: they hold what the file still lacks,
    // and a write-ahead log left beside a new file would be replayed into it.
    // An empty log (the look at the file may have made one) and the
    // write-ahead log's index, which is rebuilt from the log, hold nothing
    // to keep: they are removed, so nothing of the old file stays.
    for (const std::string_view log : {"-wal", "-journal", "-shm"}) {
        const QString from = path_ + QLatin1String(log);
        const QFileInfo info(from);
        if (!info.exists()) continue;
        const bool moved = log != "-shm" && info.size() > 0
                               ? QFile::rename(from, keptAside_ + QLatin1String(log))
                               : QFile::remove(from);
        if (!moved) return false;
    }
    return true;
}

bool QVDBManager::openDB() {
    const QByteArray file = QFile::encodeName(path_);
    makePrivate(file);
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // A failed open still hands back a connection that must be closed.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, static_cast<int>(kBusyTimeout.count()));
    return true;
}

void QVDBManager::logAhead() {
    // A write-ahead log: readers and the writer no longer wait for each
    // other, and a commit appends to the log without waiting for the disk, so
    // a write holds the lock for a moment. With the rollback journal a write
    // waited for every reader and held the lock across two disk flushes: two
    // instances sampling on a busy machine could wait out the busy time-out.
    // Losing the last samples in a power cut is acceptable for statistics;
    // the file itself stays consistent. A file system that cannot share the
    // log's index keeps the rollback journal.
    sqlite3_exec(db_, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "pragma synchronous=normal", nullptr, nullptr, nullptr);
}

bool QVDBManager::createTable() {
    return excuteSQLWithString(kCreateTable) && oneRowADay();
}

bool QVDBManager::oneRowADay() {
    if (oneRowADay_ || !db_) return oneRowADay_;
    Statement index = prepare(db_, "select 1 from sqlite_master where type='index' and name=?");
    if (!index) return false;
    sqlite3_bind_text(index.get(), 1, kDayIndexName, -1, SQLITE_STATIC);
    if (sqlite3_step(index.get()) == SQLITE_ROW) return oneRowADay_ = true;
    index.reset();
    // Another instance opening the file now mends it first or finds it
    // mended: the merge then finds one row a day and changes nothing.
    WriteTransaction transaction(db_);
    oneRowADay_ = transaction.begun() && excuteSQLWithString(kMergeDays) &&
                  excuteSQLWithString(kDropMergedDays) && excuteSQLWithString(kDayIndex) &&
                  transaction.commit();
    return oneRowADay_;
}

bool QVDBManager::excuteSQLWithString(const char* sql) {
    if (!db_) return false;
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

std::optional<QVNetStatisticsInfo> QVDBManager::dayRow(const QVTrafficDay& day) {
    Statement read = prepare(db_, kDay);
    if (!read) return std::nullopt;
    bindAll(read.get(), {day.year, day.month, day.week, day.weekday});
    if (sqlite3_step(read.get()) != SQLITE_ROW) return std::nullopt;
    return rowOf(read.get());
}

bool QVDBManager::writeDay(const char* sql, uint64_t mobile, uint64_t wifi,
                           const QVTrafficDay& day) {
    Statement s = prepare(db_, sql);
    if (!s) return false;
    bindAll(s.get(),
            {toColumn(mobile), toColumn(wifi), day.year, day.month, day.week, day.weekday});
    return runToEnd(s.get());
}

std::optional<QVNetStatisticsInfo> QVDBManager::insertNetStatisticsInfo(uint64_t mobile,
                                                                        uint64_t wifi,
                                                                        const QVTrafficDay& day) {
    if (!oneRowADay()) return std::nullopt;
    WriteTransaction transaction(db_);
    if (!transaction.begun()) return std::nullopt;
    std::optional<QVNetStatisticsInfo> row = dayRow(day);
    if (!row) {
        if (!writeDay(kInsert, mobile, wifi, day)) return std::nullopt;
        row = dayRow(day);
    }
    if (!row || !transaction.commit()) return std::nullopt;
    return row;
}

bool QVDBManager::updateNetStatisticsInfo(uint64_t mobile, uint64_t wifi, const QVTrafficDay& day) {
    if (!oneRowADay()) return false;
    WriteTransaction transaction(db_);
    if (!transaction.begun() || !writeDay(kUpdate, mobile, wifi, day)) return false;
    if (sqlite3_changes(db_) == 0 && !writeDay(kInsert, mobile, wifi, day)) return false;
    return transaction.commit();
}

std::optional<QVNetStatisticsInfo> QVDBManager::readNetStatisticsDay(const QVTrafficDay& day) {
    Statement read = prepare(db_, kDay);
    if (!read) return std::nullopt;
    bindAll(read.get(), {day.year, day.month, day.week, day.weekday});
    switch (sqlite3_step(read.get())) {
        case SQLITE_ROW:
            return rowOf(read.get());
        case SQLITE_DONE:
            return QVNetStatisticsInfo{};
        default:
            return std::nullopt;
    }
}

QVNetStatisticsInfo QVDBManager::lastNetStatistics() {
    Statement s = prepare(db_, kLast);
    if (s && sqlite3_step(s.get()) == SQLITE_ROW) return rowOf(s.get());
    return {};
}

uint64_t QVDBManager::sum(const char* sql, int a, int b, int c, int count) {
    Statement s = prepare(db_, sql);
    if (!s) return 0;
    const int64_t values[] = {a, b, c};
    for (int i = 0; i < count; ++i) sqlite3_bind_int64(s.get(), i + 1, values[i]);
    // A sum over no rows is NULL, which reads as 0.
    if (sqlite3_step(s.get()) != SQLITE_ROW) return 0;
    return static_cast<uint64_t>(sqlite3_column_int64(s.get(), 0));
}

uint64_t QVDBManager::SumFlowOf3Gmonth(int year, int month) {
    return sum(kSum3GMonth, year, month, 0, 2);
}
uint64_t QVDBManager::SumFlowOfWifimonth(int year, int month) {
    return sum(kSumWifiMonth, year, month, 0, 2);
}
uint64_t QVDBManager::SumFlowOf3Gweek(int year, int month, int week) {
    return sum(kSum3GWeek, year, month, week, 3);
}
uint64_t QVDBManager::SumFlowOfWifiweek(int year, int month, int week) {
    return sum(kSumWifiWeek, year, month, week, 3);
}

bool QVDBManager::CleanNetStatisticsInfo(int year, int month) {
    return runWrite(db_, kClean, {year, month});
}

}  // namespace qv::app
