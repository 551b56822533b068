#include "app/records/alarms/QVAlarmChoiceController.h"

#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/platform/bundle.h"
#include "app/platform/plist.h"

namespace qv::app {

QString alarm_sounds_dir() {
    const QByteArray set = qgetenv("QV_ALARM_SOUNDS_DIR");
    if (!set.isEmpty()) return QString::fromLocal8Bit(set);
    return qv::plat::data_path(QStringLiteral("sounds"));
}

QVAlarmChoiceController::QVAlarmChoiceController(QWidget* parent) : Screen(parent) {
    setTitle(QStringLiteral("报警声音"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QListWidget(this);
    table_->setObjectName("alarmSoundTableView");
    layout->addWidget(table_);
    connect(table_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { pickRow(table_->row(i)); });
    play = [this](const QString&) {
        if (audioPlayer_) audioPlayer_->play();
    };
}

void QVAlarmChoiceController::viewDidLoad() {
    configAlarmSound();
}

void QVAlarmChoiceController::configAlarmSound() {
    std::vector<std::pair<QString, bool>> sounds;
    const auto list = qv::plat::read_plist(soundsDir + QStringLiteral("/soundsFile.plist"));
    if (list) {
        const QVariantMap map = list->toMap();
        for (auto it = map.begin(); it != map.end(); ++it) sounds.emplace_back(it.key(), false);
    }
    choice_ = std::make_unique<AlarmSoundChoice>(sounds, profile);
    loadBeepSound(choice_->initial_sound());
    reload();
}

void QVAlarmChoiceController::loadBeepSound(const QString& name) {
    // The previous player goes; its sound stops with it.
    prepared_.clear();
    if (audioPlayer_) audioPlayer_->stop();
    audioPlayer_.reset();
    if (!usable_sound_name(name)) return;
    const QString path = soundsDir + QLatin1Char('/') + name + QStringLiteral(".mp3");
    if (!QFileInfo::exists(path)) return;  // a missing file gets no player
    prepared_ = path;
    audioPlayer_ = qv::plat::ShortSound::prepare(path);
}

void QVAlarmChoiceController::viewDidDisappear() {
    // Leaving the screen releases the player.
    if (audioPlayer_) audioPlayer_->stop();
    audioPlayer_.reset();
}

void QVAlarmChoiceController::reload() {
    table_->clear();
    for (const SoundRow& r : choice_->rows()) {
        auto* item = new QListWidgetItem(r.name, table_);
        item->setSizeHint(QSize(0, 52));
        item->setCheckState(r.checked ? Qt::Checked : Qt::Unchecked);
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
}

void QVAlarmChoiceController::pickRow(int row) {
    if (!choice_) return;
    const auto stored = choice_->pick(row);
    if (!stored) return;  // a profile without its sound element is left alone
    profile = *stored;
    // The whole profile goes under the user's name, the file written at once.
    // A file that does not read whole is kept aside first, and the other
    // accounts' entries that still read are carried over: the pick never
    // leaves a file with only this account in place of a damaged one.
    const auto read =
        qv::plat::read_plist_for_rewrite(notificationFilePath, QMetaType::QVariantMap);
    if (read.may_write()) {
        QVariantMap file = read.value.value_or(QVariant()).toMap();
        file.insert(profile.value(k_profile_user), QVariant(profile));
        qv::plat::write_plist(notificationFilePath, file, true);
    }
    if (profileChanged) profileChanged(profile);
    reload();
    loadBeepSound(profile.value(k_profile_sound));
    if (!prepared_.isEmpty() && play) play(prepared_);
}

}  // namespace qv::app
