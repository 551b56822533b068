#pragma once
// The record search form: start and end time, record types, and whether the
// network video recorder is searched as well. Presented modally; its search
// hands the choice to the screen that opened it.

#include <QString>
#include <functional>

#include "app/platform/screen.h"
#include "app/records/playback/record_form.h"
#include "app/shell/core/QVTree.h"

class QDateTimeEdit;
class QPushButton;

namespace qv::app {

class QVSelectedRecordDateView : public qv::plat::Screen {
    Q_OBJECT
public:
    using Delegate = std::function<void(QVSelectedRecordDateView* form)>;
    explicit QVSelectedRecordDateView(QWidget* parent = nullptr);

    // Set by the opener before the form is shown.
    Delegate delegate;
    QVNodeRef selectednode;
    QString channelId;
    // The results of a search.
    int64_t fileType = 0;
    QString startTime;
    QString endTime;
    int64_t connectMode = k_mode_device;

    void searchBtnPressed();

protected:
    void viewWillAppear() override;

private:
    void editTime(int tag);
    void pickerDone();
    RecordFormState state() const;

    QPushButton* start_;
    QPushButton* end_;
    QPushButton* manual_;
    QPushButton* alarm_;
    QPushButton* timed_;
    QPushButton* recorder_;
    QWidget* picker_panel_;
    QDateTimeEdit* picker_;
    int editing_tag_ = 0;
};

// Tags of the two time buttons.
inline constexpr int k_start_time_tag = 11;
inline constexpr int k_end_time_tag = 12;

}  // namespace qv::app
