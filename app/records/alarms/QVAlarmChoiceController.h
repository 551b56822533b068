#pragma once
// The alarm sound choice: the sounds the application carries, the account's
// sound checked; a pick stores the notification profile and plays the sound.

#include <QStringList>
#include <functional>
#include <memory>

#include "app/platform/screen.h"
#include "app/platform/short_sound.h"
#include "app/records/alarms/alarm_sound_choice.h"

class QListWidget;

namespace qv::app {

// Where the carried sounds are: "soundsFile.plist" and "<name>.mp3". The
// data folder's "sounds" (installed, or the build tree's), unless the
// environment's QV_ALARM_SOUNDS_DIR names another folder.
QString alarm_sounds_dir();

class QVAlarmChoiceController : public qv::plat::Screen {
    Q_OBJECT
public:
    explicit QVAlarmChoiceController(QWidget* parent = nullptr);

    // Given by the opener before the screen loads.
    QString soundsDir;             // the carried sounds
    QString notificationFilePath;  // notificationfile.plist
    QStringList profile;           // [user, receive, sound, logged-in]
    // Plays the prepared sound file once; called only when the file exists.
    // By default the decoded sound goes to the sound output (a file that
    // does not decode plays nothing); tests may record the path instead.
    std::function<void(const QString& mp3_path)> play;
    // The profile after a pick, for the session state.
    std::function<void(const QStringList&)> profileChanged;

    void pickRow(int row);
    const AlarmSoundChoice* choice() const { return choice_.get(); }
    // The sound file prepared last ("" when none).
    QString preparedSound() const { return prepared_; }
    // The player of the sound prepared last (none when it did not decode).
    std::shared_ptr<const qv::plat::ShortSound> audioPlayer() const { return audioPlayer_; }

protected:
    void viewDidLoad() override;
    void viewDidDisappear() override;

private:
    void configAlarmSound();
    void loadBeepSound(const QString& name);
    void reload();

    QListWidget* table_;
    std::unique_ptr<AlarmSoundChoice> choice_;
    QString prepared_;
    std::shared_ptr<qv::plat::ShortSound> audioPlayer_;
};

}  // namespace qv::app
