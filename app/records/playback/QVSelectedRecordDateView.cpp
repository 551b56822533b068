/*
 * Builds the record search form and turns its state into a search choice. The start and end
 * buttons hold their times as text in k_record_time_format; tapping one opens the picker panel for
 * that button, remembered by its tag, and Done writes the picked time back. The first state comes
 * from initial_record_form with the current time and the stored mode. Search checks the form
 * through record_search_choice and shows the message on a refusal; otherwise it fills the public
 * result fields, saves the mode and calls the delegate.
 */
#include "app/records/playback/QVSelectedRecordDateView.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/platform/toast.h"
#include "app/platform/user_defaults.h"

namespace qv::app {

namespace {

// Each of the form's toggles is checkable; the checked style marks the chosen ones.
QPushButton* choice(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setStyleSheet(QStringLiteral(
        "QPushButton{padding:8px;border:1px solid #999;border-radius:3px;background:#eee}"
        "QPushButton:checked{background:#2a7fd4;color:white}"));
    return b;
}

}  // namespace

QVSelectedRecordDateView::QVSelectedRecordDateView(QWidget* parent) : Screen(parent) {
    setTitle(QStringLiteral("录像搜索"));
    setNavigationBarHidden(true);
    // The initial titles and checks come from the current time and the mode saved by the last
    // accepted search.
    const RecordFormState first = initial_record_form(
        QDateTime::currentDateTime(),
        qv::plat::UserDefaults::standard().string(QString::fromLatin1(k_record_mode_default)));

    auto* layout = new QVBoxLayout(this);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName("backBtn");
    connect(back, &QPushButton::clicked, this, [this] { dismiss(true); });
    layout->addWidget(back, 0, Qt::AlignLeft);

    auto* grid = new QGridLayout;
    start_ = new QPushButton(first.startTitle, this);
    start_->setObjectName("startTimeButton");
    end_ = new QPushButton(first.endTitle, this);
    end_->setObjectName("endTimeButton");
    grid->addWidget(new QLabel(QStringLiteral("开始时间"), this), 0, 0);
    grid->addWidget(start_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("结束时间"), this), 1, 0);
    grid->addWidget(end_, 1, 1);
    layout->addLayout(grid);
    // Both time buttons share one picker; the tag tells pickerDone which button to write.
    connect(start_, &QPushButton::clicked, this, [this] { editTime(k_start_time_tag); });
    connect(end_, &QPushButton::clicked, this, [this] { editTime(k_end_time_tag); });

    picker_panel_ = new QWidget(this);
    picker_panel_->setObjectName("datePickerView");
    picker_panel_->setStyleSheet(QStringLiteral("background:white"));
    auto* panel = new QVBoxLayout(picker_panel_);
    picker_ = new QDateTimeEdit(picker_panel_);
    picker_->setObjectName("datePicker");
    picker_->setDisplayFormat(QString::fromLatin1(k_record_time_format));
    picker_->setCalendarPopup(true);
    panel->addWidget(picker_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("取消"), picker_panel_);
    cancel->setObjectName("datePickerCancel");
    auto* done = new QPushButton(QStringLiteral("完成"), picker_panel_);
    done->setObjectName("datePickerDone");
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(done);
    panel->addLayout(buttons);
    // The panel stays hidden until a time button is tapped; Cancel hides it and changes neither
    // button.
    picker_panel_->hide();
    layout->addWidget(picker_panel_);
    connect(cancel, &QPushButton::clicked, picker_panel_, &QWidget::hide);
    connect(done, &QPushButton::clicked, this, [this] { pickerDone(); });

    auto* types = new QHBoxLayout;
    manual_ = choice(QStringLiteral("手动录像"), "handleButton", this);
    alarm_ = choice(QStringLiteral("报警录像"), "alarmButton", this);
    timed_ = choice(QStringLiteral("定时录像"), "timerButton", this);
    types->addWidget(manual_);
    types->addWidget(alarm_);
    types->addWidget(timed_);
    layout->addLayout(types);
    recorder_ = choice(QStringLiteral("同时搜索录像机"), "nvsRecordButton", this);
    layout->addWidget(recorder_);
    manual_->setChecked(first.manual);
    alarm_->setChecked(first.alarm);
    timed_->setChecked(first.timed);
    recorder_->setChecked(first.recorder);

    auto* search = new QPushButton(QStringLiteral("搜索"), this);
    search->setObjectName("searchButton");
    search->setStyleSheet(QStringLiteral(
        "QPushButton{padding:10px;border-radius:3px;background:#2a7fd4;color:white}"));
    connect(search, &QPushButton::clicked, this, [this] { searchBtnPressed(); });
    layout->addWidget(search);
    layout->addStretch();
}

void QVSelectedRecordDateView::viewWillAppear() {
    setNavigationBarHidden(true);
}

void QVSelectedRecordDateView::editTime(int tag) {
    editing_tag_ = tag;
    const QDateTime now = QDateTime::currentDateTime();
    // Times after now cannot be picked, and the limit is taken anew each time the picker opens.
    picker_->setMaximumDateTime(now);
    const QString shown = (tag == k_start_time_tag ? start_ : end_)->text();
    // The button's own text is parsed back, so reopening shows the last pick; text that does not
    // parse in that format falls back to now.
    const QDateTime at = QDateTime::fromString(shown, QString::fromLatin1(k_record_time_format));
    picker_->setDateTime(at.isValid() ? at : now);
    picker_panel_->show();
}

void QVSelectedRecordDateView::pickerDone() {
    const QString text = picker_->dateTime().toString(QString::fromLatin1(k_record_time_format));
    // Only the button whose tag opened the picker changes; with tag 0, before any button was
    // tapped, neither does.
    if (editing_tag_ == k_end_time_tag) end_->setText(text);
    if (editing_tag_ == k_start_time_tag) start_->setText(text);
    picker_panel_->hide();
}

RecordFormState QVSelectedRecordDateView::state() const {
    return {start_->text(),      end_->text(),        manual_->isChecked(),
            alarm_->isChecked(), timed_->isChecked(), recorder_->isChecked()};
}

void QVSelectedRecordDateView::searchBtnPressed() {
    const auto decided = record_search_choice(state());
    // A QString result is a refusal: it is shown, nothing is stored and the delegate is not
    // called.
    if (const QString* message = std::get_if<QString>(&decided)) {
        qv::plat::show_toast(*message);
        return;
    }
    // Without a delegate the search does nothing, and the mode is not saved either.
    if (!delegate) return;
    const auto& c = std::get<RecordSearchChoice>(decided);
    fileType = c.fileType;
    startTime = c.startTime;
    endTime = c.endTime;
    connectMode = c.connectMode;
    // Saved only on an accepted search; the next form reads it for its initial state.
    qv::plat::UserDefaults::standard().set(QString::fromLatin1(k_record_mode_default),
                                           c.storedMode);
    // Called last, so the delegate can read fileType, both times and connectMode from the form.
    delegate(this);
}

}  // namespace qv::app
