// Property lists, user defaults, the application's folders and its
// configuration file.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/plist.h"
#include "app/platform/user_defaults.h"
#include "tests/app/support/screen_fixture.h"

namespace {

using qv::test::ScreenFixture;
class Storage : public ScreenFixture {};

QVariant sample() {
    QVariantMap inner;
    inner["name"] = QStringLiteral("测试用户");
    inner["flag"] = true;
    inner["off"] = false;
    inner["count"] = qlonglong(-42);
    inner["ratio"] = 0.25;
    inner["when"] = QDateTime(QDate(2015, 8, 20), QTime(12, 30, 5), Qt::UTC);
    inner["blob"] = QByteArray("\x00\x01\xfe", 3);
    QVariantList list{QStringLiteral("a&b<c>"), QString(""), inner, QVariantList{}};
    return list;
}

TEST_F(Storage, PlistRoundTripsEveryKindAndPythonReadsIt) {
    const QString path = qv::plat::document_plist("userprofile");
    ASSERT_TRUE(qv::plat::write_plist(path, sample()));
    auto back = qv::plat::read_plist(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sample());

    // Another reader of the format agrees on every value.
    QProcess py;
    py.start("python3",
             {"-c",
              "import plistlib,sys,datetime\n"
              "v=plistlib.load(open(sys.argv[1],'rb'))\n"
              "d=v[2]\n"
              "assert v[0]=='a&b<c>' and v[1]=='' and v[3]==[], v\n"
              "assert d['name']=='测试用户' and d['flag'] is True and d['off'] is False\n"
              "assert d['count']==-42 and d['ratio']==0.25 and d['blob']==b'\\x00\\x01\\xfe'\n"
              "assert d['when']==datetime.datetime(2015,8,20,12,30,5), d['when']\n"
              "print('ok')\n",
              path});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "ok");
}

TEST_F(Storage, PlistWrittenByPythonIsRead) {
    const QString path = home() + "/py.plist";
    QProcess py;
    py.start("python3", {"-c",
                         "import plistlib,sys\n"
                         "plistlib.dump(['127.0.0.1','10.0.0.2',{'k':1}],open(sys.argv[1],'wb'))\n",
                         path});
    ASSERT_TRUE(py.waitForFinished(60000));
    auto v = qv::plat::read_plist(path);
    ASSERT_TRUE(v.has_value());
    const QVariantList list = v->toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].toString(), "10.0.0.2");
    EXPECT_EQ(list[2].toMap().value("k").toLongLong(), 1);
}

TEST_F(Storage, BrokenPlistsReadAsNothing) {
    const char* cases[] = {
        "",
        "<plist version=\"1.0\"><array><string>a</array></plist>",
        "<plist version=\"1.0\"><dict><string>no key</string></dict></plist>",
        "<plist version=\"1.0\"><integer>12x</integer></plist>",
        "<plist version=\"1.0\"><date>yesterday</date></plist>",
        "<plist version=\"1.0\"><unknown/></plist>",
        "<notaplist/>",
    };
    for (const char* c : cases) EXPECT_FALSE(qv::plat::parse_plist(c).has_value()) << c;
    // Nesting beyond any real file is refused, not followed.
    QByteArray deep = "<plist version=\"1.0\">";
    for (int i = 0; i < 10000; ++i) deep += "<array>";
    EXPECT_FALSE(qv::plat::parse_plist(deep).has_value());
    EXPECT_FALSE(qv::plat::read_plist(home() + "/missing.plist").has_value());
}

TEST_F(Storage, AtomicWriteReplacesTheWholeFile) {
    const QString path = qv::plat::document_plist("settingfile");
    ASSERT_TRUE(qv::plat::write_plist(path, QVariantList{QString(2000, 'x')}));
    ASSERT_TRUE(qv::plat::write_plist(path, QVariantList{QStringLiteral("short")}));
    EXPECT_EQ(qv::plat::read_plist(path)->toList(), QVariantList{QStringLiteral("short")});
    ASSERT_TRUE(qv::plat::write_plist(path, QVariantList{QStringLiteral("plain")}, false));
    EXPECT_EQ(qv::plat::read_plist(path)->toList(), QVariantList{QStringLiteral("plain")});
}

TEST_F(Storage, UserDefaultsSetReadRemoveAndUnset) {
    auto& d = qv::plat::UserDefaults::standard();
    EXPECT_FALSE(d.has("PTZSpeed"));
    EXPECT_FALSE(d.value("PTZSpeed").isValid());
    EXPECT_EQ(d.string("remoteRecordModeStatus"), "");
    d.set("remoteRecordModeStatus", QStringLiteral("3"));
    d.set("PTZSpeed", 5);
    EXPECT_EQ(d.string("remoteRecordModeStatus"), "3");
    EXPECT_EQ(d.value("PTZSpeed").toInt(), 5);
    EXPECT_TRUE(QFileInfo::exists(d.path()));
    d.remove("PTZSpeed");
    EXPECT_FALSE(d.has("PTZSpeed"));
    EXPECT_TRUE(d.has("remoteRecordModeStatus"));
}

TEST_F(Storage, FoldersLiveUnderTheXdgFoldersAndPlistsAreDeletedByExtension) {
    EXPECT_TRUE(qv::plat::documents_dir().startsWith(home()));
    EXPECT_TRUE(qv::plat::album_dir().startsWith(home()));
    EXPECT_TRUE(qv::plat::config_dir().startsWith(home()));
    EXPECT_EQ(qv::plat::document_plist("curuserfile"),
              qv::plat::documents_dir() + "/curuserfile.plist");
    ASSERT_TRUE(qv::plat::make_path(qv::plat::local_video_dir()));
    for (const char* base : {"curuserfile", "userprofile", "notificationfile", "settingfile"})
        ASSERT_TRUE(qv::plat::write_plist(qv::plat::document_plist(base), QVariantList{}));
    QFile keep(qv::plat::documents_dir() + "/snapshot.caf");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    EXPECT_EQ(qv::plat::delete_with_extension(qv::plat::documents_dir(), "plist"), 4);
    EXPECT_EQ(qv::plat::list_dir(qv::plat::documents_dir()),
              (QStringList{"LocalVideoFile", "snapshot.caf"}));
}

TEST_F(Storage, ConfigIsCreatedWithDefaultsAndItsPortIsSettable) {
    EXPECT_FALSE(QFileInfo::exists(qv::plat::AppConfig::path()));
    auto c = qv::plat::AppConfig::load();
    EXPECT_TRUE(QFileInfo::exists(qv::plat::AppConfig::path()));
    EXPECT_EQ(c.service_port, 80);
    EXPECT_FALSE(c.service_url.isEmpty());
    EXPECT_FALSE(c.app_info.value("OEMPhone").toString().isEmpty());
    ASSERT_TRUE(qv::plat::AppConfig::update({{"ZORServicePort", 18080}}));
    c = qv::plat::AppConfig::load();
    EXPECT_EQ(c.service_port, 18080);
    EXPECT_FALSE(c.bundle_version.isEmpty());  // the other keys stay
    // A missing key leaves its value unset.
    QVariantMap without = c.raw;
    without.remove("NetStatusTestUrl");
    ASSERT_TRUE(qv::plat::write_plist(qv::plat::AppConfig::path(), without));
    EXPECT_TRUE(qv::plat::AppConfig::load().net_status_url.isEmpty());
    // A port out of range counts as unset.
    ASSERT_TRUE(qv::plat::AppConfig::update({{"ZORServicePort", 70000}}));
    EXPECT_EQ(qv::plat::AppConfig::load().service_port, 0);
}

}  // namespace
