// The local recordings' listing and deletion.

#include "app/records/playback/local_record_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace qv::app {
namespace {

// Opens the path for writing and closes it at once, which leaves an empty file; a failed ASSERT
// here ends only this helper, not the calling test.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Only lowercase ".qvv" files are expected, newest timestamp prefix first, so 20260302 comes
// before 20260301; the .jpg, the uppercase "notes.QVV" and the directory named "folder.qvv" are
// all left out.
TEST(LocalRecordFiles, OnlyRecordingsNewestFirst) {
    QTemporaryDir dir;
    touch(dir.filePath("20260301083000_cam.qvv"));
    touch(dir.filePath("20260302083000_cam.qvv"));
    touch(dir.filePath("20260303083000_cam.jpg"));
    touch(dir.filePath("notes.QVV"));
    QDir(dir.path()).mkdir("folder.qvv");
    EXPECT_EQ(local_record_names(dir.path()),
              QStringList({"20260302083000_cam.qvv", "20260301083000_cam.qvv"}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(local_record_names(dir.filePath("missing")).isEmpty());
}

// delete_local_record takes the folder, the shown list by reference and the chosen name; it
// removes the file and drops that one entry, and the other entries keep their order.
TEST(LocalRecordFiles, DeleteRemovesTheFileAndKeepsTheOtherRowsInOrder) {
    QTemporaryDir dir;
    for (const char* n : {"3.qvv", "2.qvv", "1.qvv"}) touch(dir.filePath(n));
    QStringList names = local_record_names(dir.path());
    ASSERT_TRUE(delete_local_record(dir.path(), names, "2.qvv"));
    EXPECT_EQ(names, QStringList({"3.qvv", "1.qvv"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("2.qvv")));
    EXPECT_TRUE(QFile::exists(dir.filePath("3.qvv")));
    // A file already gone still leaves the list.
    QFile::remove(dir.filePath("1.qvv"));
    // The call still returns true even though QFile::remove already deleted the file.
    ASSERT_TRUE(delete_local_record(dir.path(), names, "1.qvv"));
    EXPECT_EQ(names, QStringList({"3.qvv"}));
}

TEST(LocalRecordFiles, DeleteActsOnlyOnListedPlainNames) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("videos");
    const QString folder = dir.filePath("videos");
    touch(folder + "/a.qvv");
    touch(dir.filePath("outside.qvv"));
    QStringList names = local_record_names(folder);
    // The bad names are added to the list, so the refusals must come from the shape of the name
    // and not only from list membership; "b.qvv" is refused because it is not listed.
    QStringList tampered = names;
    tampered << "../outside.qvv"
             << "/etc/passwd"
             << "..";
    for (const QString& bad :
         {QString("../outside.qvv"), QString("/etc/passwd"), QString(".."), QString("b.qvv")}) {
        EXPECT_FALSE(delete_local_record(folder, tampered, bad)) << bad.toStdString();
    }
    // The file outside the folder survives, and the untouched list still holds only "a.qvv".
    EXPECT_TRUE(QFile::exists(dir.filePath("outside.qvv")));
    EXPECT_EQ(names, QStringList({"a.qvv"}));
}

}  // namespace
}  // namespace qv::app
