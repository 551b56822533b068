// Property lists, user defaults, the application's folders and its
// configuration file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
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
// Adds nothing to ScreenFixture; every test runs in its fresh home folder.
class Storage : public ScreenFixture {};

// One value of every kind the property list writer handles: strings with XML-special characters,
// an empty string, true and false, a negative integer, a double, a UTC date in whole seconds,
// bytes with a zero and a high byte, and an empty array.
QVariant sample() {
    QVariantMap inner;
    inner["name"] = QStringLiteral("测试用户");
    inner["flag"] = true;
    inner["off"] = false;
    inner["count"] = qlonglong(-42);
    inner["ratio"] = 0.25;
    inner["when"] = QDateTime(QDate(2015, 8, 20), QTime(12, 30, 5), Qt::UTC);
    // The length is given because the bytes start with a zero, which would otherwise end the
    // literal.
    inner["blob"] = QByteArray("\x00\x01\xfe", 3);
    QVariantList list{QStringLiteral("a&b<c>"), QString(""), inner, QVariantList{}};
    return list;
}

TEST_F(Storage, PlistRoundTripsEveryKindAndPythonReadsIt) {
    // document_plist names the file documents_dir()/userprofile.plist, as a later test checks.
    const QString path = qv::plat::document_plist("userprofile");
    ASSERT_TRUE(qv::plat::write_plist(path, sample()));
    auto back = qv::plat::read_plist(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sample());

    // Another reader of the format agrees on every value.
    QProcess py;
    // python3 must be on the PATH; a failed assert exits non-zero with its message on stderr, and
    // success prints ok.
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
    // trimmed drops the newline print adds.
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
    // Python's strings come back as strings and its int as a qlonglong.
    const QVariantList list = v->toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].toString(), "10.0.0.2");
    EXPECT_EQ(list[2].toMap().value("k").toLongLong(), 1);
}

TEST_F(Storage, BrokenPlistsReadAsNothing) {
    // An empty document, an unclosed string, a value where a key belongs, an integer with trailing
    // letters, an unreadable date, an unknown element and a root that is not a plist.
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
    // Ten thousand open arrays with none closed; the parser must stop at a depth limit.
    for (int i = 0; i < 10000; ++i) deep += "<array>";
    EXPECT_FALSE(qv::plat::parse_plist(deep).has_value());
    EXPECT_FALSE(qv::plat::read_plist(home() + "/missing.plist").has_value());
}

TEST_F(Storage, AtomicWriteReplacesTheWholeFile) {
    const QString path = qv::plat::document_plist("settingfile");
    // A long value then a short one: a write that overwrote in place without truncating would
    // leave the old tail and fail to read back as "short".
    ASSERT_TRUE(qv::plat::write_plist(path, QVariantList{QString(2000, 'x')}));
    ASSERT_TRUE(qv::plat::write_plist(path, QVariantList{QStringLiteral("short")}));
    EXPECT_EQ(qv::plat::read_plist(path)->toList(), QVariantList{QStringLiteral("short")});
    // The third argument false takes the non-atomic path, which must replace the whole file too.
    ASSERT_TRUE(qv::plat::write_plist(path, QVariantList{QStringLiteral("plain")}, false));
    EXPECT_EQ(qv::plat::read_plist(path)->toList(), QVariantList{QStringLiteral("plain")});
}

TEST_F(Storage, UserDefaultsSetReadRemoveAndUnset) {
    auto& d = qv::plat::UserDefaults::standard();
    // The fixture's fresh home folder holds no defaults at the start.
    EXPECT_FALSE(d.has("PTZSpeed"));
    EXPECT_FALSE(d.value("PTZSpeed").isValid());
    // A missing key reads as an empty string, not an error.
    EXPECT_EQ(d.string("remoteRecordModeStatus"), "");
    d.set("remoteRecordModeStatus", QStringLiteral("3"));
    d.set("PTZSpeed", 5);
    EXPECT_EQ(d.string("remoteRecordModeStatus"), "3");
    EXPECT_EQ(d.value("PTZSpeed").toInt(), 5);
    // set writes the file at once.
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
    // make_path creates the LocalVideoFile folder under documents, which must survive the
    // deletion.
    ASSERT_TRUE(qv::plat::make_path(qv::plat::local_video_dir()));
    for (const char* base : {"curuserfile", "userprofile", "notificationfile", "settingfile"})
        ASSERT_TRUE(qv::plat::write_plist(qv::plat::document_plist(base), QVariantList{}));
    QFile keep(qv::plat::documents_dir() + "/snapshot.caf");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // Only the four .plist files are deleted; the folder and the .caf file remain.
    EXPECT_EQ(qv::plat::delete_with_extension(qv::plat::documents_dir(), "plist"), 4);
    EXPECT_EQ(qv::plat::list_dir(qv::plat::documents_dir()),
              (QStringList{"LocalVideoFile", "snapshot.caf"}));
}

TEST_F(Storage, ConfigIsCreatedWithDefaultsAndItsPortIsSettable) {
    EXPECT_FALSE(QFileInfo::exists(qv::plat::AppConfig::path()));
    auto c = qv::plat::AppConfig::load();
    EXPECT_TRUE(QFileInfo::exists(qv::plat::AppConfig::path()));
    // 80 is the default port of a newly created configuration.
    EXPECT_EQ(c.service_port, 80);
    EXPECT_FALSE(c.service_url.isEmpty());
    EXPECT_FALSE(c.app_info.value("OEMPhone").toString().isEmpty());
    // update merges the given keys into the file and keeps the rest.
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
    // 70000 is past the largest port, 65535, so it loads as 0.
    EXPECT_EQ(qv::plat::AppConfig::load().service_port, 0);
}

// The permission bits of a file or folder; -1 when it is missing.
int mode_of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // 07777 keeps the setuid, setgid and sticky bits with the permission bits.
    return static_cast<int>(st.st_mode & 07777);
}

QByteArray plist_doc(const char* body) {
    // Only the header and the opening tag; callers append a body that may stop anywhere, so cut
    // documents are easy to make.
    return QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\">") + body;
}

bool put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only when the file opens, is truncated and takes every byte.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The damaged copies kept beside path.
QStringList kept_beside(const QString& path) {
    const QFileInfo fi(path);
    // Kept copies are named after the file with ".damaged-" and a suffix, in the same folder; only
    // files match.
    return QDir(fi.absolutePath()).entryList({fi.fileName() + ".damaged-*"}, QDir::Files);
}

TEST_F(Storage, ADamagedDocumentGivesWhatStillReads) {
    struct Case {
        const char* what;
        QByteArray doc;
        // An invalid QVariant marks a case where salvage_plist must give nothing.
        QVariant salvaged;  // invalid: nothing can be read
    };
    const QVariantMap speed_only{{"PTZSpeed", qlonglong(7)}};
    // A bad value is skipped and later whole entries kept, but a broken nested container ends the
    // reading, so "after" is lost; an array keeps only items before the damage so no later item
    // moves to a wrong index.
    const Case cases[] = {
        {"cut inside the second value",
         plist_doc("<dict><key>PTZSpeed</key><integer>7</integer>"
                   "<key>remoteRecordModeStatus</key><str"),
         speed_only},
        {"a value that does not read, then more",
         plist_doc("<dict><key>remoteRecordModeStatus</key><integer>x3</integer>"
                   "<key>PTZSpeed</key><integer>7</integer></dict></plist>"),
         speed_only},
        {"a nested container that breaks ends the reading",
         plist_doc("<dict><key>PTZSpeed</key><integer>7</integer><key>a</key>"
                   "<array><string>x</array><key>after</key><true/></dict></plist>"),
         speed_only},
        {"garbage after a whole entry",
         plist_doc("<dict><key>PTZSpeed</key><integer>7</integer>\x01\x02<<<"), speed_only},
        {"an array keeps the items before the damage, never shifts later ones",
         plist_doc("<array><string>a</string><integer>bad</integer><string>c</string>"
                   "</array></plist>"),
         QVariantList{QStringLiteral("a")}},
        {"a root that is no container", plist_doc("<integer>1"), QVariant()},
        {"no property list at all", QByteArray("\x00\x00binary", 8), QVariant()},
    };
    for (const Case& c : cases) {
        // Every case fails the strict parser; only salvage_plist recovers anything.
        EXPECT_FALSE(qv::plat::parse_plist(c.doc).has_value()) << c.what;
        const auto got = qv::plat::salvage_plist(c.doc);
        if (!c.salvaged.isValid()) {
            EXPECT_FALSE(got.has_value()) << c.what;
        } else {
            ASSERT_TRUE(got.has_value()) << c.what;
            EXPECT_EQ(*got, c.salvaged) << c.what;
        }
    }
    // A whole document reads the same either way.
    const QByteArray whole = qv::plat::plist_bytes(sample());
    // plist_bytes serialises the sample; on a whole document salvage and strict parsing agree.
    EXPECT_EQ(qv::plat::salvage_plist(whole), qv::plat::parse_plist(whole));
}

TEST_F(Storage, ReadingForARewriteKeepsADamagedFileAside) {
    const QString path = qv::plat::document_plist("notificationfile");
    // Missing, and empty (a write cut off before its first byte): nothing to keep.
    auto r = qv::plat::read_plist_for_rewrite(path);
    // A missing file gives no value, is not damaged and may be written.
    EXPECT_FALSE(r.value.has_value());
    EXPECT_FALSE(r.damaged);
    EXPECT_TRUE(r.may_write());
    ASSERT_TRUE(qv::plat::make_path(qv::plat::documents_dir()));
    // An empty file is not treated as damaged, so nothing is kept aside.
    ASSERT_TRUE(put(path, ""));
    r = qv::plat::read_plist_for_rewrite(path);
    EXPECT_FALSE(r.damaged);
    EXPECT_TRUE(kept_beside(path).isEmpty());

    // Whole: read as it is, left where it is.
    const QVariantMap first{{"alpha", QVariantList{"alpha", "1", "警笛", "1"}}};
    QVariantMap users = first;
    users["beta"] = QVariantList{"beta", "0", "defaultSound", "0"};
    ASSERT_TRUE(qv::plat::write_plist(path, users));
    // The wanted type is a map; the written root is one, so it reads whole.
    r = qv::plat::read_plist_for_rewrite(path, QMetaType::QVariantMap);
    EXPECT_EQ(r.value, QVariant(users));
    EXPECT_FALSE(r.damaged);
    EXPECT_TRUE(QFileInfo::exists(path));

    // Damaged inside the second entry: moved aside byte for byte, and the
    // entry that still reads whole given.
    const QByteArray damaged = contents(path).left(contents(path).indexOf("defaultSound"));
    ASSERT_TRUE(put(path, damaged));
    r = qv::plat::read_plist_for_rewrite(path, QMetaType::QVariantMap);
    EXPECT_TRUE(r.damaged);
    EXPECT_TRUE(r.may_write());
    EXPECT_EQ(r.value, QVariant(first));
    // The damaged file is moved away, not copied, so the path is free for the rewrite.
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_EQ(kept_beside(path), QStringList{QFileInfo(r.kept_aside).fileName()});
    EXPECT_EQ(contents(r.kept_aside), damaged);

    // A root of another kind than wanted is damaged as well; a second copy
    // in the same second gets a name of its own.
    ASSERT_TRUE(qv::plat::write_plist(path, QVariantList{"not", "a", "dictionary"}));
    r = qv::plat::read_plist_for_rewrite(path, QMetaType::QVariantMap);
    EXPECT_TRUE(r.damaged);
    EXPECT_FALSE(r.value.has_value());
    EXPECT_EQ(kept_beside(path).size(), 2);
}

TEST_F(Storage, DamagedDefaultsKeepTheirReadableKeysAndTheDamagedCopy) {
    auto& d = qv::plat::UserDefaults::standard();
    d.set("PTZSpeed", 7);
    d.set("remoteRecordModeStatus", QStringLiteral("1"));
    // A crash cut the file inside its last value.
    QByteArray bytes = contents(d.path());
    // "<string>1" is 9 bytes, so the file ends after the value's text and before its closing tag;
    // the assert rules out indexOf returning -1, which gives 8.
    const int cut = bytes.indexOf("<string>1</string>") + 9;
    ASSERT_GT(cut, 9);
    bytes.truncate(cut);
    ASSERT_TRUE(put(d.path(), bytes));

    // What the launch does: a default for the key that no longer reads.
    EXPECT_EQ(d.value("PTZSpeed").toInt(), 7);
    // The cut value no longer reads, so the key counts as missing.
    ASSERT_FALSE(d.has("remoteRecordModeStatus"));
    // This write salvages PTZSpeed, keeps the damaged bytes aside and writes both keys whole.
    d.set("remoteRecordModeStatus", QStringLiteral("3"));

    const auto now = qv::plat::read_plist(d.path());
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->toMap(), (QVariantMap{{"PTZSpeed", qlonglong(7)},
                                         {"remoteRecordModeStatus", QStringLiteral("3")}}));
    const QStringList kept = kept_beside(d.path());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(contents(QFileInfo(d.path()).absolutePath() + "/" + kept[0]), bytes);

    // Removing a key that did not read still writes back what did.
    ASSERT_TRUE(put(d.path(), bytes));
    d.remove("remoteRecordModeStatus");
    EXPECT_EQ(qv::plat::read_plist(d.path())->toMap(), (QVariantMap{{"PTZSpeed", qlonglong(7)}}));
}

TEST_F(Storage, ADamagedConfigurationKeepsItsReadableKeysOnUpdate) {
    ASSERT_TRUE(qv::plat::AppConfig::update({{"ZORServiceUrl", "127.0.0.9"}}));
    ASSERT_TRUE(put(qv::plat::AppConfig::path(),
                    plist_doc("<dict><key>ZORServiceUrl</key><string>127.0.0.9</string>"
                              "<key>ZORServicePort</key><integer>8x</integer>")));
    // The update salvages ZORServiceUrl and drops the unreadable port.
    ASSERT_TRUE(qv::plat::AppConfig::update({{"PushGatewayServicePort", 18081}}));
    const auto c = qv::plat::AppConfig::load();
    EXPECT_EQ(c.service_url, "127.0.0.9");
    // The unreadable port falls back to its default of 80.
    EXPECT_EQ(c.service_port, 80);  // unreadable: its default
    EXPECT_EQ(c.push_gateway_port, 18081);
    EXPECT_EQ(kept_beside(qv::plat::AppConfig::path()).size(), 1);
}

TEST_F(Storage, StoredFilesAndFoldersAreTheUsersAlone) {
    // Folders made for the application's files, and the files, whatever the umask.
    const mode_t old_mask = ::umask(022);
    const QString plist = qv::plat::document_plist("userprofile");
    ASSERT_TRUE(qv::plat::write_plist(plist, QVariantMap{}));
    EXPECT_EQ(mode_of(plist), 0600);
    EXPECT_EQ(mode_of(qv::plat::documents_dir()), 0700);
    EXPECT_EQ(mode_of(qv::plat::app_home()), 0700);
    qv::plat::UserDefaults::standard().set("PTZSpeed", 5);
    EXPECT_EQ(mode_of(qv::plat::UserDefaults::standard().path()), 0600);
    qv::plat::AppConfig::load();
    EXPECT_EQ(mode_of(qv::plat::AppConfig::path()), 0600);
    EXPECT_EQ(mode_of(qv::plat::config_dir()), 0700);

    // Files and folders an earlier version left open are closed when written
    // or passed; a folder that is not the application's stays as it is.
    const QString curuser = qv::plat::document_plist("curuserfile");
    // Both the atomic and the in-place write put a file left at 0644 back to 0600.
    for (const bool atomic : {true, false}) {
        ASSERT_TRUE(put(curuser, "x"));
        ASSERT_TRUE(
            QFile::setPermissions(curuser, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther));
        ASSERT_TRUE(qv::plat::write_plist(curuser, QVariantList{}, atomic));
        EXPECT_EQ(mode_of(curuser), 0600) << atomic;
    }
    const QByteArray docs = QFile::encodeName(qv::plat::documents_dir());
    // The documents folder is opened to 0755; making a folder below it must close it to 0700
    // again.
    ASSERT_EQ(::chmod(docs.constData(), 0755), 0);
    const QString outside = home() + "/shared";
    // A folder made 0755 outside the application's folders, which make_path must leave as it is.
    ASSERT_EQ(::mkdir(QFile::encodeName(outside).constData(), 0755), 0);
    ASSERT_TRUE(qv::plat::make_path(qv::plat::local_video_dir()));
    ASSERT_TRUE(qv::plat::make_path(outside + "/below"));
    ::umask(old_mask);
    EXPECT_EQ(mode_of(qv::plat::documents_dir()), 0700);
    EXPECT_EQ(mode_of(qv::plat::local_video_dir()), 0700);
    EXPECT_EQ(mode_of(outside), 0755);
    // A folder make_path creates is 0700 even below a folder it does not change.
    EXPECT_EQ(mode_of(outside + "/below"), 0700);
}

}  // namespace
