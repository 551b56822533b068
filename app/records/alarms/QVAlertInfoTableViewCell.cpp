/*
 * Builds one alarm row and fills it again on each setAlarm. The constructor lays out a fixed-size
 * picture beside three plain-text labels and wires a tap on the picture to onPictureTap, passing
 * the row given at construction. setAlarm changes the style sheet and each label only when its
 * value differs, and hands the picture and the placeholder to show_remote_image.
 */
#include "app/records/alarms/QVAlertInfoTableViewCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/platform/remote_image.h"
#include "app/records/alarms/alarm_picture_view.h"

namespace qv::app {

namespace {

QLabel* text_label(const char* name, bool wrap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);  // outside text is never markup
    label->setWordWrap(wrap);
    return label;
}

// Setting only a changed text means that filling the row again with the same alarm leaves the
// label untouched.
void set_text(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace

QVAlertInfoTableViewCell::QVAlertInfoTableViewCell(int row, QWidget* parent)
    : QWidget(parent), row_(row) {
    setObjectName(QStringLiteral("alarmCell_%1").arg(row));
    auto* layout = new QHBoxLayout(this);
    picture_ = new QVAlarmPictureView(this);
    picture_->setObjectName("cellDevImage");
    picture_->setProperty("row", row);
    picture_->setFixedSize(128, 96);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setStyleSheet(QStringLiteral("border:1px solid #999"));
    picture_->onTap = [this] {
        if (onPictureTap) onPictureTap(row_, picture_->pixmap().toImage());
    };
    layout->addWidget(picture_);
    auto* texts = new QVBoxLayout;
    name_ = text_label("cellDevnameLabel", true, this);
    content_ = text_label("labelContent", true, this);
    date_ = text_label("labelDate", false, this);
    texts->addWidget(name_);
    texts->addWidget(content_);
    texts->addWidget(date_);
    layout->addLayout(texts, 1);
}

void QVAlertInfoTableViewCell::setAlarm(const QVAlarmInfo& alarm, const QImage& placeholder) {
    const bool read = alarm.is_read != 0;
    // The property starts invalid, so the first fill always sets a background. Later fills restyle
    // only when the read state flips, for example when is_read goes from 0 to 2.
    if (!property("read").isValid() || property("read").toBool() != read) {
        setProperty("read", read);
        setStyleSheet(read ? QStringLiteral("background:#e4e4e4")
                           : QStringLiteral("background:white"));
    }
    set_text(name_, alarm.name);
    set_text(content_, alarm.content);
    set_text(date_, alarm.time);
    qv::plat::show_remote_image(picture_, alarm.alarmImageUrl, placeholder);
}

}  // namespace qv::app
