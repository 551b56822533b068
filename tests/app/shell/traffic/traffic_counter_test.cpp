#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>

#include "app/shell/traffic/QVDBManager.h"
#include "app/shell/traffic/QVNetStatistics.h"
#include "app/shell/traffic/QVTrafficService.h"
#include "app/shell/traffic/interface_counters.h"
#include "tests/app/support/virtual_clock.h"

namespace qv::app {
namespace {

// A database in a fresh folder, interfaces whose readings a test sets, and a
// calendar whose date a test moves.
struct TrafficBench {
    QTemporaryDir dir;
    QVDBManager db{dir.filePath(QVDBManager::kFileName)};
    uint64_t cell = 0;
    uint64_t wifi = 0;
    QDate today{2026, 3, 10};
    QVNetStatistics stats{db,
                          [this] {
                              return InterfaceReadings{{"wwan0", cell}};
                          },
                          [this] {
                              return InterfaceReadings{{"wlan0", wifi}};
                          },
                          [this] { return today; }};
};

TEST(TrafficCounter, FirstLaunchInsertsAZeroRowForToday) {
    TrafficBench b;
    ASSERT_TRUE(b.db.isOpen());
    b.cell = 5000;
    b.stats.initNetStatistics();
    const QVNetStatisticsInfo row = b.db.lastNetStatistics();
    EXPECT_EQ(row.net_id, 1);
    EXPECT_EQ(row.mobile_flow, 0);
    EXPECT_EQ(row.year, 2026);
    EXPECT_EQ(row.month, 3);
    EXPECT_EQ(row.weekday, 3);  // Tuesday
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), 0u);
}

TEST(TrafficCounter, LaunchOnTheSameDayContinuesAndANewDayStartsAtZero) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QVDBManager::kFileName);
    {
        QVDBManager db(path);
        db.insertNetStatisticsInfo(700, 900, trafficDayOf(QDate(2026, 3, 10)));
    }
    QVDBManager db(path);
    uint64_t cell = 100, wifi = 10;
    QDate today(2026, 3, 10);
    QVNetStatistics stats(
        db,
        [&] {
            return InterfaceReadings{{"wwan0", cell}};
        },
        [&] {
            return InterfaceReadings{{"wlan0", wifi}};
        },
        [&] { return today; });
    stats.rebase();
    cell = 150;
    wifi = 40;
    stats.initNetStatistics();
    EXPECT_EQ(stats.GetmyCurDayFlow3G(), 750u);
    EXPECT_EQ(stats.GetmyCurDayFlowWifi(), 930u);
    EXPECT_EQ(db.lastNetStatistics().mobile_flow, 750);

    cell = 250;
    stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(stats.GetmyCurDayFlow3G(), 850u);
    EXPECT_EQ(db.lastNetStatistics().mobile_flow, 850);

    // The day turns: the old row keeps its last counts, a zero row starts.
    today = today.addDays(1);
    cell = 300;
    stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(stats.GetmyCurDayFlow3G(), 0u);
    const QVNetStatisticsInfo last = db.lastNetStatistics();
    EXPECT_EQ(last.net_id, 2);
    EXPECT_EQ(last.mobile_flow, 0);
    EXPECT_EQ(last.weekday, 4);
    EXPECT_EQ(stats.GetmymonthNetFlow3G(), 850u);
    EXPECT_EQ(stats.GetmyweekNetFlow3G(), 850u);
}

TEST(TrafficCounter, AReadingBelowItsBaseCountsAsARestart) {
    // Each interface is counted from its own base; one that is new, back, or
    // below its base only takes a base. Never a lifetime counter as traffic.
    const struct {
        const char* what;
        InterfaceReadings before, after;
        uint64_t added;
    } cases[] = {
        {"growth", {{"wlan0", 100}}, {{"wlan0", 150}}, 50},
        {"reset or wrap", {{"wlan0", 0xFFFFFF00u}}, {{"wlan0", 0x10}}, 0},
        {"reset to zero", {{"wlan0", 5000}}, {{"wlan0", 0}}, 0},
        {"back up with its lifetime counter", {}, {{"wlan0", 0xFFFFFFFFu}}, 0},
        {"one of two goes away", {{"wlan0", 100}, {"wlan1", 3'000'000'000u}}, {{"wlan0", 160}}, 60},
        {"one of two comes back",
         {{"wlan0", 160}},
         {{"wlan0", 170}, {"wlan1", 3'000'000'500u}},
         10},
        {"beyond 32 bits", {{"wlan0", 0xFFFFFFF0u}}, {{"wlan0", 0x100000010ull}}, 0x20},
    };
    for (const auto& c : cases) {
        InterfaceBases bases;
        bases.reset(c.before);
        EXPECT_EQ(bases.advance(c.after), c.added) << c.what;
        // The reading is the base now: the same reading adds nothing more.
        EXPECT_EQ(bases.advance(c.after), 0u) << c.what;
    }

    TrafficBench b;
    b.stats.initNetStatistics();
    b.cell = 4000;
    b.stats.QVnetStatisticsTimeInterval5s();
    b.cell = 300;  // the interface came back and counts from 0
    b.stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), 4000u);
    b.cell = 1300;
    b.stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), 5000u);
}

// A folder laid out as the kernel's /sys/class/net, whose interfaces a test
// adds, takes down and removes.
class FakeNetClass {
public:
    QString path() const { return dir_.path(); }
    void set(const QString& name, const char* state, uint64_t rx, uint64_t tx) {
        const QString d = dir_.path() + "/" + name;
        QDir().mkpath(d + "/statistics");
        write(d + "/operstate", QByteArray(state) + "\n");
        write(d + "/statistics/rx_bytes", QByteArray::number(rx) + "\n");
        write(d + "/statistics/tx_bytes", QByteArray::number(tx) + "\n");
    }
    void remove(const QString& name) { QDir(dir_.path() + "/" + name).removeRecursively(); }

private:
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QTemporaryDir dir_;
};

TEST(TrafficCounter, ALinkThatGoesDownAndComesBackAddsOnlyItsRealTraffic) {
    // A Wi-Fi link whose counter stands at 3 GB carries 2,000 bytes while
    // counting, and goes down and up once in between; a second link goes
    // away and comes back. Only the 2,000 bytes reach the stored day.
    FakeNetClass net;
    net.set("wlan0", "up", 2'999'999'000u, 1'000);
    net.set("wlan1", "up", 700'000'000, 0);
    net.set("eth0", "up", 5'000'000, 0);  // neither cellular nor Wi-Fi
    QTemporaryDir dir;
    const QString file = dir.filePath(QVDBManager::kFileName);
    {
        QVDBManager db(file);
        QVNetStatistics stats(
            db, [&] { return readInterfaces(net.path(), "ww"); },
            [&] { return readInterfaces(net.path(), "wl"); }, [] { return QDate(2026, 3, 10); });
        stats.rebase();
        stats.initNetStatistics();
        net.set("wlan0", "up", 2'999'999'600u, 1'400);  // +1,000
        stats.QVnetStatisticsTimeInterval5s();
        net.set("wlan0", "down", 2'999'999'600u, 1'400);
        net.remove("wlan1");
        stats.QVnetStatisticsTimeInterval5s();
        net.set("wlan0", "up", 2'999'999'600u, 1'400);
        net.set("wlan1", "up", 700'000'000, 0);
        stats.QVnetStatisticsTimeInterval5s();
        net.set("wlan0", "up", 3'000'000'500u, 1'500);  // +1,000
        net.set("eth0", "up", 9'000'000, 0);
        stats.QVnetStatisticsTimeInterval5s();
        EXPECT_EQ(stats.GetmyCurDayFlowWifi(), 2'000u);
        EXPECT_EQ(stats.GetmyCurDayFlow3G(), 0u);
    }
    // What the statistics screen will read after the next start.
    QVDBManager reopened(file);
    const QVNetStatisticsInfo row = reopened.lastNetStatistics();
    EXPECT_EQ(row.wifi_flow, 2'000);
    EXPECT_EQ(row.mobile_flow, 0);
}

TEST(TrafficCounter, InterfacesAreReadPerNameOnlyWhenUpAndReadable) {
    FakeNetClass net;
    net.set("wlan0", "up", 10, 5);
    net.set("wlan1", "down", 100, 100);
    net.set("wwan0", "up", 7, 0);
    net.set("wlan2", "up", 1, 1);
    QFile::remove(net.path() + "/wlan2/statistics/tx_bytes");
    EXPECT_EQ(readInterfaces(net.path(), "wl"), (InterfaceReadings{{"wlan0", 15}}));
    EXPECT_EQ(readInterfaces(net.path(), "ww"), (InterfaceReadings{{"wwan0", 7}}));
    EXPECT_TRUE(readInterfaces(net.path() + "/missing", "wl").empty());
}

TEST(TrafficCounter, LargeReadingsArePositiveAndSumsAreSixtyFourBit) {
    TrafficBench b;
    b.stats.initNetStatistics();
    b.cell = 0x80000000u;  // 2^31
    b.stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), 0x80000000u);
    b.cell = 0xFFFFFFFFu;
    b.stats.QVnetStatisticsTimeInterval5s();
    b.cell = 0x17FFFFFFEull;  // the kernel's counters are 64-bit
    b.stats.QVnetStatisticsTimeInterval5s();
    const uint64_t expected = 0x17FFFFFFEull;
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), expected);
    EXPECT_EQ(b.db.lastNetStatistics().mobile_flow, static_cast<int64_t>(expected));
    EXPECT_EQ(b.stats.GetmymonthNetFlow3G(), expected);
}

TEST(TrafficCounter, ClearingZeroesOnlyTheStoredMonth) {
    TrafficBench b;
    b.db.insertNetStatisticsInfo(11, 22, trafficDayOf(QDate(2026, 2, 27)));
    b.db.insertNetStatisticsInfo(33, 44, trafficDayOf(QDate(2026, 3, 2)));
    b.stats.initNetStatistics();
    b.cell = 500;
    b.stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(b.stats.GetmymonthNetFlow3G(), 533u);

    b.stats.CleanNetStatisticsInfo();
    EXPECT_EQ(b.stats.GetmyCurDayFlow3G(), 0u);
    EXPECT_EQ(b.db.SumFlowOf3Gmonth(2026, 3), 0u);
    EXPECT_EQ(b.db.SumFlowOfWifimonth(2026, 3), 0u);
    EXPECT_EQ(b.db.SumFlowOf3Gmonth(2026, 2), 11u);
    EXPECT_EQ(b.db.SumFlowOfWifimonth(2026, 2), 22u);
}

TEST(TrafficCounter, WeekSumsKeepToTheStoredMonth) {
    TrafficBench b;
    // Week 10 of 2026 runs from Sunday 1 March; 28 February is in week 9.
    b.today = QDate(2026, 3, 3);
    b.db.insertNetStatisticsInfo(1, 0, trafficDayOf(QDate(2026, 3, 1)));
    b.db.insertNetStatisticsInfo(10, 0, trafficDayOf(QDate(2026, 3, 2)));
    b.stats.initNetStatistics();
    EXPECT_EQ(b.stats.GetmyweekNetFlow3G(), 11u);
    EXPECT_EQ(b.db.SumFlowOf3Gweek(2026, 2, 10), 0u);
}

TEST(TrafficDatabase, AnUnopenableFileFailsQuietly) {
    QVDBManager db("/nonexistent-folder/for/sure/QVdatabase.rdb");
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.insertNetStatisticsInfo(1, 2, {2026, 1, 1, 5}));
    EXPECT_EQ(db.lastNetStatistics().net_id, 0);
    EXPECT_EQ(db.SumFlowOf3Gmonth(2026, 1), 0u);
}

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

int64_t rowCount(const QString& path) {
    sqlite3* db = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from QVNetStatisticsInfo", -1, &s, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

// Another connection to the same file holding its write lock, as a second
// instance of the application writing its own sample (or, begun otherwise,
// in the middle of reading, or of committing).
class WriteLock {
public:
    explicit WriteLock(const QString& path, const char* begin = "begin immediate") {
        sqlite3_open(QFile::encodeName(path).constData(), &db_);
        locked_ = sqlite3_exec(db_, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() {
        release();
        sqlite3_close(db_);
    }
    bool locked() const { return locked_; }
    void release() {
        if (locked_) sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr);
        locked_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

TEST(TrafficDatabase, TheFileIsTheUsersAlone) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath("fresh.rdb");
    const QString old = dir.filePath("old.rdb");
    { QVDBManager made(old); }
    ASSERT_TRUE(QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const mode_t mask = ::umask(0);
    for (const QString& path : {fresh, old}) {
        QVDBManager db(path);
        EXPECT_TRUE(db.insertNetStatisticsInfo(1, 2, {2026, 1, 1, 5}));
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
        // The write-ahead log beside it while it is open, too.
        EXPECT_EQ(modeOf(path + "-wal"), 0600) << path.toStdString();
    }
    ::umask(mask);
}

std::optional<QByteArray> bytesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

TEST(TrafficDatabase, ADamagedFileIsKeptAsideAndCountingStartsAnew) {
    QTemporaryDir dir;
    // A database of a few pages whose table page was overwritten; the same
    // with a write-ahead log beside it holding a later write (an instance
    // that ended without copying it into the file); and a file that never
    // was a database.
    const QString overwritten = dir.filePath("overwritten.rdb");
    const QString logged = dir.filePath("logged.rdb");
    for (const QString& path : {overwritten, logged}) {
        {
            QVDBManager db(path);
            for (int day = 1; day <= 200; ++day)
                db.insertNetStatisticsInfo(day, day, trafficDayOf(QDate(2025, 1, 1).addDays(day)));
        }
        if (path == logged) {
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
            sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            EXPECT_EQ(sqlite3_exec(raw, "update QVNetStatisticsInfo set Wifi_flow=7 where id=200",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(raw);
            ASSERT_GT(QFileInfo(path + "-wal").size(), 0);
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 3 * 4096);
        f.seek(4096);
        f.write(QByteArray(4096, '\xA5'));
    }
    const QString text = dir.filePath("text.rdb");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    // A file with a rollback journal (as a file system without shared
    // memory keeps it), of a writer that died in the middle of a write: the
    // journal must be rolled back before the file can be judged, so only
    // the file as rolled back can be kept.
    const QString journaled = dir.filePath("journaled.rdb");
    {
        const QString source = dir.filePath("source.rdb");
        {
            QVDBManager db(source);
            for (int day = 1; day <= 200; ++day)
                db.insertNetStatisticsInfo(day, day, trafficDayOf(QDate(2025, 1, 1).addDays(day)));
        }
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(source).constData(), &raw), SQLITE_OK);
        for (const char* sql : {"pragma journal_mode=delete", "pragma cache_size=1", "begin",
                                "update QVNetStatisticsInfo set Wifi_flow=3 where id>100"})
            ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        ASSERT_TRUE(QFile::copy(source, journaled));
        ASSERT_TRUE(QFile::copy(source + "-journal", journaled + "-journal"));
        sqlite3_close(raw);
        QFile f(journaled);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4096);
        f.write(QByteArray(4096, '\xA5'));
    }
    for (const QString& path : {overwritten, logged, text, journaled}) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<QByteArray> damaged = bytesOf(path);
        const std::optional<QByteArray> log = bytesOf(path + "-wal");
        ASSERT_TRUE(damaged);
        ASSERT_EQ(log.has_value(), path == logged);

        QVDBManager db(path);
        ASSERT_TRUE(db.isOpen());
        ASSERT_FALSE(db.keptAside().isEmpty());
        if (path != journaled) {
            EXPECT_EQ(bytesOf(db.keptAside()), damaged);
            EXPECT_EQ(bytesOf(db.keptAside() + "-wal"), log);
        }
        EXPECT_TRUE(db.insertNetStatisticsInfo(5, 6, {2026, 1, 1, 5}));
        EXPECT_EQ(db.lastNetStatistics().mobile_flow, 5);
        EXPECT_EQ(rowCount(path), 1);
    }
    // A whole database is left where it is.
    QVDBManager again(text);
    EXPECT_TRUE(again.keptAside().isEmpty());
    EXPECT_EQ(again.lastNetStatistics().wifi_flow, 6);
}

TEST(TrafficDatabase, AWriterWaitsForAnotherConnectionsWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QVDBManager::kFileName);
    QVDBManager db(path);
    WriteLock other(path);
    ASSERT_TRUE(other.locked());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.release();
    });
    EXPECT_TRUE(db.insertNetStatisticsInfo(1, 2, {2026, 1, 1, 5}));
    releaser.join();
    EXPECT_EQ(rowCount(path), 1);
}

TEST(TrafficDatabase, TwoWritersLoseNoWriteWithoutSayingSo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QVDBManager::kFileName);
    constexpr int kWrites = 150;
    std::atomic<int> written{0};
    auto writer = [&](int first) {
        QVDBManager db(path);
        for (int i = 0; i < kWrites; ++i)
            if (db.insertNetStatisticsInfo(first + i, 0,
                                           trafficDayOf(QDate(2026, 1, 1).addDays(first + i))))
                ++written;
    };
    { QVDBManager create(path); }
    std::thread a(writer, 0), b(writer, 1000);
    a.join();
    b.join();
    // Every write that said it was done is there; one that could not get
    // through within the busy wait said so.
    EXPECT_EQ(rowCount(path), written.load());
    EXPECT_GT(written.load(), 0);

    // A write that cannot get through is reported, not dropped silently.
    TrafficBench bench;
    int reported = 0;
    bench.stats.setWriteFailed([&] { ++reported; });
    bench.stats.initNetStatistics();
    WriteLock held(bench.db.databasePath());
    ASSERT_TRUE(held.locked());
    bench.wifi = 100;
    bench.stats.QVnetStatisticsTimeInterval5s();  // waits out the busy time, then fails
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(bench.stats.writeFailures(), 1);
    held.release();
    bench.wifi = 200;
    bench.stats.QVnetStatisticsTimeInterval5s();
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(bench.db.lastNetStatistics().wifi_flow, 200);
}

// A day's counts as stored, read as the statistics screen of a later start
// would.
std::pair<int64_t, int64_t> storedDay(const QString& path, const QDate& date) {
    const QVTrafficDay day = trafficDayOf(date);
    std::pair<int64_t, int64_t> counts{-1, -1};
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "select Mobile_flow, Wifi_flow from QVNetStatisticsInfo where Year=? "
                           "and Month=? and Week=? and Weekday=?",
                           -1, &s, nullptr) == SQLITE_OK) {
        const int values[] = {day.year, day.month, day.week, day.weekday};
        for (int i = 0; i < 4; ++i) sqlite3_bind_int(s, i + 1, values[i]);
        if (sqlite3_step(s) == SQLITE_ROW)
            counts = {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)};
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return counts;
}

// The write that finds or makes the day's row fails: another instance holds
// the write lock past the busy time-out, at the start or when the day turns;
// on a file in the rollback journal (a file system without shared memory
// for the write-ahead log) a writer committing keeps even readers out. The
// count started from 0 is never written over the day's stored count: the
// day is read without the lock and counted on, or, unreadable, nothing is
// written until it is known, and what was counted meanwhile is kept.
TEST(TrafficCounter, AStartThatCannotWriteNeverLowersTheDaysStoredCount) {
    enum class Locked { AtStart, AtANewDay, ReadsToo };
    const struct {
        const char* what;
        Locked locked;
    } cases[] = {{"write lock held at start", Locked::AtStart},
                 {"write lock held when the day turns", Locked::AtANewDay},
                 {"reads kept out too", Locked::ReadsToo}};
    const QDate tuesday(2026, 3, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QVDBManager::kFileName);
        // The day counted before: by an earlier run, or begun by another
        // instance that reached the new day first.
        const QDate counted = c.locked == Locked::AtANewDay ? tuesday.addDays(1) : tuesday;
        {
            QVDBManager earlier(path);
            ASSERT_TRUE(earlier.insertNetStatisticsInfo(700, 900, trafficDayOf(counted)));
        }
        std::optional<WriteLock> reader;
        if (c.locked == Locked::ReadsToo) {
            sqlite3* raw = nullptr;
            sqlite3_open(QFile::encodeName(path).constData(), &raw);
            sqlite3_exec(raw, "pragma journal_mode=delete", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
            // Reading while this start opens the file: it keeps the journal.
            reader.emplace(path, "begin; select count(*) from QVNetStatisticsInfo");
            ASSERT_TRUE(reader->locked());
        }
        QVDBManager db(path);
        reader.reset();
        uint64_t wifi = 0;
        QDate today = tuesday;
        QVNetStatistics stats(
            db, [] { return InterfaceReadings{}; },
            [&] {
                return InterfaceReadings{{"wlan0", wifi}};
            },
            [&] { return today; });
        stats.rebase();
        {
            std::optional<WriteLock> held;
            if (c.locked != Locked::AtANewDay) {
                held.emplace(path,
                             c.locked == Locked::ReadsToo ? "begin exclusive" : "begin immediate");
                ASSERT_TRUE(held->locked());
            }
            wifi += 100;
            stats.initNetStatistics();
            if (c.locked == Locked::AtANewDay) {
                held.emplace(path);
                ASSERT_TRUE(held->locked());
                today = counted;
                wifi += 100;
                stats.QVnetStatisticsTimeInterval5s();
            }
        }
        EXPECT_EQ(storedDay(path, counted), std::make_pair(int64_t{700}, int64_t{900}));

        wifi += 50;
        stats.QVnetStatisticsTimeInterval5s();
        EXPECT_EQ(stats.GetmyCurDayFlow3G(), 700u);
        EXPECT_EQ(stats.GetmyCurDayFlowWifi(), 900u + (c.locked == Locked::AtANewDay ? 50 : 150));
        EXPECT_EQ(storedDay(path, counted),
                  std::make_pair(int64_t{700}, static_cast<int64_t>(stats.GetmyCurDayFlowWifi())));
    }
}

// Two connections beginning the same days at once, as two instances whose
// clocks reach a new day together: each day has one row, holding the count
// written last.
TEST(TrafficDatabase, TwoWritersBeginningTheSameDaysShareOneRowADay) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QVDBManager::kFileName);
    constexpr int kDays = 100;
    std::atomic<int> done{0};
    auto writer = [&] {
        QVDBManager db(path);
        for (int i = 0; i < kDays; ++i) {
            const QVTrafficDay day = trafficDayOf(QDate(2026, 1, 1).addDays(i));
            if (db.insertNetStatisticsInfo(0, 0, day) && db.updateNetStatisticsInfo(7, 9, day))
                ++done;
        }
    };
    { QVDBManager create(path); }
    std::thread a(writer), b(writer);
    a.join();
    b.join();
    EXPECT_EQ(done.load(), 2 * kDays);
    EXPECT_EQ(rowCount(path), kDays);
    QVDBManager db(path);
    EXPECT_EQ(db.SumFlowOf3Gmonth(2026, 1), 31u * 7);
    EXPECT_EQ(db.SumFlowOfWifimonth(2026, 2), 28u * 9);
}

// A file an earlier version left with two rows for some days. Each write of
// a day's counts went to every row of that day, so its rows hold the same
// count, or 0 when one was made after the day's last write: the day's count
// is the largest, and adding them would keep the count twice.
TEST(TrafficDatabase, AFileWithTwoRowsForADayKeepsOneHoldingTheDaysCount) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QVDBManager::kFileName);
    const QVTrafficDay tuesday = trafficDayOf(QDate(2026, 3, 10));
    const QVTrafficDay wednesday = trafficDayOf(QDate(2026, 3, 11));
    const QVTrafficDay thursday = trafficDayOf(QDate(2026, 3, 12));
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
        auto exec = [raw](const QString& sql) {
            return sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        };
        EXPECT_EQ(exec("create table if not exists QVNetStatisticsInfo (id integer primary key "
                       "autoincrement, Mobile_flow integer, Wifi_flow integer, Year integer, "
                       "Month integer,Week integer, Weekday integer,Reserve integer)"),
                  SQLITE_OK);
        const struct {
            int64_t mobile, wifi;
            QVTrafficDay day;
        } rows[] = {
            {1000, 10, tuesday}, {1500, 20, wednesday}, {1500, 20, wednesday},
            {700, 30, thursday}, {0, 0, thursday},
        };
        for (const auto& r : rows)
            EXPECT_EQ(exec(QString("insert into QVNetStatisticsInfo (Mobile_flow,Wifi_flow,Year,"
                                   "Month,Week,Weekday,Reserve) values (%1,%2,%3,%4,%5,%6,0)")
                               .arg(r.mobile)
                               .arg(r.wifi)
                               .arg(r.day.year)
                               .arg(r.day.month)
                               .arg(r.day.week)
                               .arg(r.day.weekday)),
                      SQLITE_OK);
        sqlite3_close(raw);
    }
    for (int open = 0; open < 2; ++open) {  // and a second start finds it as it was left
        QVDBManager db(path);
        EXPECT_EQ(rowCount(path), 3);
        EXPECT_EQ(db.SumFlowOf3Gweek(2026, 3, tuesday.week), 3200u);
        EXPECT_EQ(db.SumFlowOfWifimonth(2026, 3), 60u);
        // The newest row is still the last day's.
        const QVNetStatisticsInfo last = db.lastNetStatistics();
        EXPECT_EQ(last.weekday, thursday.weekday);
        EXPECT_EQ(last.mobile_flow, 700);
    }
    // The table is the one every version reads.
    QStringList columns;
    {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "pragma table_info(QVNetStatisticsInfo)", -1, &s, nullptr);
        while (s != nullptr && sqlite3_step(s) == SQLITE_ROW)
            columns << reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        sqlite3_finalize(s);
        sqlite3_close(raw);
    }
    EXPECT_EQ(columns.join(","), "id,Mobile_flow,Wifi_flow,Year,Month,Week,Weekday,Reserve");
}

// Two instances of the application count into the same file, each sampling
// as fast as it can (far faster than every 5 s): every write of both goes
// through, and each day row ends with what its writer wrote last.
TEST(TrafficDatabase, TwoApplicationsSamplingAtOnceLoseNoWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QVDBManager::kFileName);
    constexpr int kSamples = 1500;
    struct Instance {
        QDate today;
        uint64_t wifi = 0;
        int failures = -1;
    };
    // Each on a day of its own, so that each owns a row.
    Instance instances[] = {{QDate(2026, 3, 10)}, {QDate(2026, 3, 11)}};
    auto run = [&path](Instance& me) {
        QVDBManager db(path);
        QVNetStatistics stats(
            db, [] { return InterfaceReadings{}; },
            [&me] {
                return InterfaceReadings{{"wlan0", me.wifi}};
            },
            [&me] { return me.today; });
        stats.initNetStatistics();
        for (int i = 0; i < kSamples; ++i) {
            me.wifi += 10;
            stats.QVnetStatisticsTimeInterval5s();
        }
        me.failures = stats.writeFailures();
    };
    std::thread a(run, std::ref(instances[0])), b(run, std::ref(instances[1]));
    a.join();
    b.join();
    EXPECT_EQ(instances[0].failures, 0);
    EXPECT_EQ(instances[1].failures, 0);
    QVDBManager db(path);
    EXPECT_EQ(db.SumFlowOfWifimonth(2026, 3), 2u * kSamples * 10);
    EXPECT_EQ(rowCount(path), 2);
}

// Two running applications count the machine's traffic into one file, each
// sampling on its own timer, and the day turns while both run: whichever
// reaches the new day first makes its row, the other counts on in it, so
// the week and the month hold every byte once.
TEST(TrafficDatabase, TwoApplicationsCrossingMidnightShareTheNewDaysRow) {
    qv::test::VirtualClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath(QVDBManager::kFileName);
    // The machine's one Wi-Fi counter, read by both, and its calendar: 18 s
    // before Wednesday, in the same week and month as the Tuesday.
    uint64_t wifi = 0;
    const QDateTime start(QDate(2026, 3, 10), QTime(23, 59, 42));
    auto today = [&] { return start.addMSecs(clock.now().count()).date(); };
    auto traffic = [&](int seconds, uint64_t perSecond) {
        for (int i = 0; i < seconds; ++i) {
            wifi += perSecond;
            clock.advance(std::chrono::seconds(1));
        }
    };
    // One running application: its own connection to the file and its own
    // sampler, started as the launch and the sign-in start them.
    struct Application {
        Application(const QString& path, QVNetStatistics::Reading wifi,
                    QVNetStatistics::Today today)
            : db(path),
              service(
                  db, [] { return InterfaceReadings{}; }, std::move(wifi), std::move(today)) {
            service.rebase();
            service.initNetStatistics();
            service.StartnetstatisticsTimer();
            QCoreApplication::processEvents();  // the timer starts on the UI thread
        }
        QVDBManager db;
        QVTrafficService service;
    };
    auto wifiReading = [&] { return InterfaceReadings{{"wlan0", wifi}}; };

    Application a(path, wifiReading, today);  // samples at 5, 10, .. s
    ASSERT_TRUE(a.service.timerRunning());
    traffic(2, 0);
    Application b(path, wifiReading, today);  // samples at 7, 12, .. s
    ASSERT_TRUE(b.service.timerRunning());
    traffic(10, 100);  // Tuesday: 1,000 bytes
    traffic(13, 0);    // midnight at 18 s; a's first Wednesday sample at 20 s, b's at 22 s
    traffic(15, 100);  // Wednesday: 1,500 bytes
    traffic(20, 0);

    for (Application* app : {&a, &b}) {
        const QVNetStatistics& stats = app->service.statistics();
        EXPECT_EQ(stats.currentDay(), trafficDayOf(QDate(2026, 3, 11)));
        EXPECT_EQ(stats.GetmyCurDayFlowWifi(), 1500u);
        EXPECT_EQ(stats.GetmyweekNetFlowWifi(), 2500u);
        EXPECT_EQ(stats.GetmymonthNetFlowWifi(), 2500u);
        EXPECT_EQ(stats.writeFailures(), 0);
    }
    EXPECT_EQ(rowCount(path), 2);  // one row a day
}

}  // namespace
}  // namespace qv::app
